/*
 * Qt Test fixture for device release plans and the administrator check.
 */
#pragma once

#include <QtCore/QObject>

class TestDeviceRemovalPlan : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void plans_data();
  void plans();
  void releaseNeedsAnAdministrator_data();
  void releaseNeedsAnAdministrator();
};
