/*
 * Declares the Qt Test class for the ads form: data-driven slots paired with their _data rows,
 * plus a scripted HTTP server and a fake identity client that each test function shares after
 * init() resets them.
 */
#pragma once

#include <QtCore/QObject>

#include "core/fakeidentity.h"
#include "core/scriptedhttpserver.h"

class AdFormTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();

  void blankTitleWritesNothing_data();
  void blankTitleWritesNothing();
  void linksThatAreNoWebAddressWriteNothing_data();
  void linksThatAreNoWebAddressWriteNothing();
  void openedAdFillsTheForm_data();
  void openedAdFillsTheForm();
  void cancelEmptiesFormAndLeavesEditMode();
  void listedRowTexts_data();
  void listedRowTexts();
  void failedSaveKeepsTheFormAndSaysSo_data();
  void failedSaveKeepsTheFormAndSaysSo();
  void failedDeleteSaysSo();

private:
  velmora::testing::ScriptedHttpServer m_server;
  velmora::testing::FakeIdentityClient m_identity;
};
