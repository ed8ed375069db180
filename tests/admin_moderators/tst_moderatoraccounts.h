#pragma once
// The moderators section's logic: the e-mail rule, the rows of the list, and
// the creation and access calls against a scripted back-end.

#include <QtTest/QtTest>

#include "fakeidentity.h"
#include "scriptedhttpserver.h"

class ModeratorAccountsTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();

  void emailRule_data();
  void emailRule();
  void rowsOfStaffDocuments_data();
  void rowsOfStaffDocuments();
  void theListFollowsModeratorDocuments();

  void creationSendsTheTrimmedAddressAndShowsTheDialog();
  void invalidAddressIsRefusedEvenWhileBusy();
  void secondSubmitWhileBusySendsNothing();
  void refusedCreationKeepsTheFieldAndClearsBusy_data();
  void refusedCreationKeepsTheFieldAndClearsBusy();
  void panelClosedDuringCreationShowsNothing();

  void revokeAndRestoreSendTheDocumentsEmail_data();
  void revokeAndRestoreSendTheDocumentsEmail();
  void failedAccessChangeShowsItsText();

private:
  velmora::testing::ScriptedHttpServer m_server;
  velmora::testing::FakeIdentityClient m_identity;
};
