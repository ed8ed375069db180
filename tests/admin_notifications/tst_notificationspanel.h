/*
 * Declares the Qt Test slots for the notifications panel: theme, idle and publishing button,
 * failed publish, list rows and pictures.
 */
#pragma once

#include <QtCore/QObject>

class NotificationsPanelTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();

  void formAndButtonWhileIdle();
  void publishingDisablesAndRelabelsTheButton();
  void failedPublishShowsItsTextAndFreesTheButton();
  void listRowsFallBackToVelmora();
  void listRowsFollowSnapshotsInPlace();
  void rendersAtBothWidths_data();
  void rendersAtBothWidths();
};
