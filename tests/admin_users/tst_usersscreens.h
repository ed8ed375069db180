#pragma once
// The users section's screens offscreen, over the in-memory database: the
// panel's title, chips and filtered list, the account card with its devices,
// the block and delete dialogs and the device release with its message bar.

#include <QtTest/QtTest>

#include "core/fakeidentity.h"

class UsersScreensTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanup();

  void titleAndChipsInOrder();
  void chipsFilterTheList_data();
  void chipsFilterTheList();
  void listFollowsTheStream();
  void cardDevicesAndBlockDialog();
  void deleteDialogRemovesTheAccount();
  void deviceRemovedShownAfterItsTileHasGone();
  void rendering();

private:
  velmora::testing::FakeIdentityClient m_identity;
};
