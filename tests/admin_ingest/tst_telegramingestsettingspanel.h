/*
 * Declares the panel's offscreen tests: loading then the filled form, obscured credentials, field
 * validation, the connection test, and how refused saves and stream errors are shown.
 */
#pragma once
// The ingest settings panel, offscreen, over an in-memory database.

#include <QtTest/QtTest>

class TelegramIngestSettingsPanelTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  void spinnerThenTheFilledForm();
  void credentialsStayObscuredUntilShown();
  void aMissingDocumentIsCreatedOnSave();
  void invalidFieldsStopBothActions();
  void anEmptyServerUrlIsNotTested();
  void connectionTestReportsAndIsBusyMeanwhile();
  void aRefusedSaveKeepsTheFormAndSaysWhy();
  void aStreamErrorShowsOnlyItsText();
};
