#pragma once
// Section pages built as the console builds them (a staff session scope
// around the section body host) keep their panels, and what the operator
// typed or opened in them, while the window is snapped narrower than the wide
// arrangement and back.

#include <QtTest/QtTest>

#include "fakeidentity.h"
#include "scriptedhttpserver.h"

class PanelsAcrossWidthsTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanupTestCase();

  void updateFormKeepsTypedTextAndSwitches();
  void createdModeratorDialogStaysOpen();

private:
  velmora::testing::ScriptedHttpServer m_server;
  velmora::testing::FakeIdentityClient m_identity;
};
