#pragma once
// The update settings panel offscreen: filled once from the stored document,
// its switches, the save button before and after the stored settings are
// known, the failure bar, and renderings for a look by eye.

#include <QtTest/QtTest>

#include "fakeidentity.h"
#include "scriptedhttpserver.h"

class UserAppUpdatePanelTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();

  void layoutTextsAndFields();
  void filledOnceFromTheStoredDocument();
  void missingDocumentKeepsConsoleTexts();
  void saveWaitsForTheStoredSettings();
  void failedSaveShowsTheFailureText();
  void rendering_data();
  void rendering();

private:
  velmora::testing::ScriptedHttpServer m_server;
  velmora::testing::FakeIdentityClient m_identity;
};
