/*
 * Declares the Qt Test slots for publishing a notification: the inputs' fingerprint, the
 * seven-field record, and a publish that is ignored, rejected, succeeds, fails, is edited mid-way,
 * times out or meets a closed console.
 */
#pragma once

#include <QtCore/QObject>

class NotificationPublishTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void fingerprintOfTheInputs_data();
  void fingerprintOfTheInputs();
  void recordHoldsSevenFieldsInOrder_data();
  void recordHoldsSevenFieldsInOrder();

  void ignoredWithoutTitleOrWhilePublishing();
  void linksThatAreNoWebAddressPublishNothing_data();
  void linksThatAreNoWebAddressPublishNothing();
  void successEmptiesTheFormAndNextPublishDrawsANewId();
  void failureKeepsFormAndIdForTheRetry();
  void inputsEditedDuringThePublishStay();
  void timeOutShowsTheBudgetTextAndTheRetryJoinsTheRunningWrite();
  void closedConsoleShowsNothing();
};
