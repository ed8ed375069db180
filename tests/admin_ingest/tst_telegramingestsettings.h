/*
 * Each _data slot adds named rows, and the slot of the same name without the suffix runs once per
 * row. The other slots run once.
 */
#pragma once
// The ingest settings' rules and the health check, against a scripted server.

#include <QtTest/QtTest>

class TelegramIngestSettingsTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void validateServerUrl_data();
  void validateServerUrl();
  void validateApiId_data();
  void validateApiId();
  void formTextsFromTheStoredDocument_data();
  void formTextsFromTheStoredDocument();
  void savedFieldsInOrder_data();
  void savedFieldsInOrder();
  void healthAddressDropsTrailingSlashes();
  void healthCheckReplies_data();
  void healthCheckReplies();
  void healthCheckSendsNoCredentials();
  void healthCheckOfAClosedPortFails();
  void healthCheckGivesUpAtItsTimeOut();
};
