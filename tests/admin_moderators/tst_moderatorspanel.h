#pragma once
// The moderators panel offscreen: the live list and its states, revoke and
// restore, the creation form with its dialog and the upload totals card,
// over a database whose snapshots the test delivers and a scripted back-end.

#include <QtTest/QtTest>

#include "fakeidentity.h"
#include "scriptedhttpserver.h"

class ModeratorsPanelTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();

  void formAndListHeadingsInOrder();
  void listStates();
  void rowsShowAccessByActiveFlag();
  void revokeAndRestoreCallTheBackEnd();
  void rowsFollowSnapshotsInPlace();
  void totalsReloadOnlyWhenModeratorsComeOrGo();
  void totalsCardLinesAndDay();
  void totalsLinesStayAcrossSnapshots();
  void totalsFailureOffersRetry();
  void totalsToolTipShowsTheStoredAddressAsWritten();
  void creationDialogAndCopyLink_data();
  void creationDialogAndCopyLink();
  void longSetupLinkIsShownWhole();
  void failedCreationShowsItsText();
  void rendering_data();
  void rendering();

private:
  velmora::testing::ScriptedHttpServer m_server;
  velmora::testing::FakeIdentityClient m_identity;
};
