/*
 * Declares the account filter and card text tests with their data slots.
 */
#pragma once

#include <QtCore/QObject>

class TestUserAccount : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void filters_data();
  void filters();
  void cardTexts_data();
  void cardTexts();
};
