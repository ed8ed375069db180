#pragma once
// The moderators section against the local stack: the administrator creates
// a moderator through the panel, sees it listed, revokes and restores it; a
// moderator's own attempts at each of these are refused by the database
// rules and by the back-end.

#include <QtTest/QtTest>

#include "stacksession.h"

class ModeratorsStackTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();

  void administratorCreatesListsRevokesAndRestores();
  void moderatorIsRefusedByTheBackEnd();
  void moderatorIsRefusedByTheRules();
  void uploadTotalsAnswerAModeratorOnlyItsOwn();

private:
  velmora::testing::StackSession m_admin;
  velmora::testing::StackSession m_moderator;
  QString m_stamp;
  QStringList m_createdUids;
};
