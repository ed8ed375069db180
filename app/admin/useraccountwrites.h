#pragma once
// The writes of the account actions, straight to the document database:
// block and unblock change the account and mirror the change onto the
// access-device entries the account owns, in one transaction; deleting
// removes the account, its device documents and its roster and blocks its
// devices, in one transaction as well.
//
// Ownership: an access-device document is written for an account only when
// it does not name another account. Block and unblock go further and write
// only entries that exist and name this account.

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/value.h"

namespace cloud {
class DocumentDatabase;
}

namespace velmora {

inline constexpr const char* kDefaultBlockReason = "Your account has been blocked. Please contact support.";

// disabled = true, disabledReason = the trimmed reason, disabledAt = server time.
cloud::Value blockFields(const QString& reason);
// disabled = false, disabledReason = "", unblockedAt = server time.
cloud::Value unblockFields();

// Reads the account's device documents once, then in one transaction reads
// the account and their access-device documents, merges `fields` into the
// account and into every access-device document that exists and names this
// account (with telegramAccountKey and lastSeenAt = server time added). An
// account that no longer exists is not written: the transaction then fails
// with a DeviceStateError and writes nothing.
QCoro::Task<void> updateAccountAndDevices(cloud::DocumentDatabase& database, QString accountPath,
                                          cloud::Value fields);

// Reads the account's device documents once, then in one transaction deletes
// each device document and blocks its access-device entry (disabled, "This
// device was removed by admin.", the owner key, removedAt) unless that entry
// names another account; blocks the same way the entries of the devices that
// the roster admits without a device document; then deletes the roster and
// the account.
QCoro::Task<void> deleteAccountAndDevices(cloud::DocumentDatabase& database, QString accountPath);

}  // namespace velmora
