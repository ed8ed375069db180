/*
 * Declares the Qt Test fixture for account writes: blocking and unblocking, deletion, and device
 * release, including a deleted account and a roster changed by another writer. initTestCase and
 * cleanupTestCase bracket the slots, which share one session, one owned writer client and the
 * written list.
 */
#pragma once

#include <memory>

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include "firestoreclient.h"
#include "usersstack.h"

class TestAccountWritesStack : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void blockAndUnblockMirrorOnlyOwnedAccessDevices();
  void deletionLeavesAnotherAccountsDeviceAlone();
  void deletionWithoutDevicesOrRoster();
  void deletionBlocksRosterOnlyDevices();
  void blockOrUnblockOfADeletedAccountWritesNothing_data();
  void blockOrUnblockOfADeletedAccountWritesNothing();
  void releaseOfARosterDevice();
  void releaseRefusedAfterAnotherWriterChangedTheRoster();
  void legacyReleaseOnceOnly();

private:
  // An account with device documents; `owners` gives each device's
  // access-device owner key ("" for no access-device document).
  QString seedAccount(const QString& name, const QStringList& hashes, const QStringList& owners);

  userstest::StackSession m_session;
  std::unique_ptr<cloud::FirestoreClient> m_writer;
  QStringList m_written;
};
