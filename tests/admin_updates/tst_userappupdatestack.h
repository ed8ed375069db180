#pragma once
// The update settings against the local stack: the form filled from an older
// stored document, the save mirrored by the studio back-end, and the direct
// database write when the back-end answers 503 (not when it answers 403),
// with a scripted server standing in for the back-end in front of the real
// Firestore emulator.

#include <QtTest/QtTest>

#include "admin_moderators/stacksession.h"
#include "cloud/value.h"

class UserAppUpdateStackTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void formFilledFromLegacyFields();
  void saveMirroredByTheBackEnd();
  void backEndDownWritesDirectlyOnce();
  void backEndRefusalWritesNothing();

private:
  velmora::testing::StackSession m_admin;
  std::optional<cloud::Value> m_original;
  QString m_stamp;
  QString m_studioBaseUrl;
};
