#pragma once
// Document paths of the end-user accounts and their devices. Ids that come
// from stored data (account ids, device hashes, roster keys) only become a
// path after isSingleSegmentId accepted them, so a stored text can never
// point a read or a write at another document.

#include <QtCore/QString>

namespace velmora {

inline constexpr const char* kTelegramAccountsCollection = "telegram_accounts";
inline constexpr const char* kAccessDevicesCollection = "access_devices";
inline constexpr const char* kDeviceAdmissionsCollection = "telegram_device_admissions";

// Non-empty, without "/", and neither "." nor "..".
bool isSingleSegmentId(const QString& id);

// "telegram_accounts/<id>", "access_devices/<hash>",
// "telegram_device_admissions/<id>", "telegram_accounts/<id>/devices/<hash>".
// Callers check the ids first.
QString telegramAccountPath(const QString& accountId);
QString accessDevicePath(const QString& deviceHash);
QString deviceAdmissionPath(const QString& accountId);
QString accountDevicePath(const QString& accountId, const QString& deviceHash);

// The account's `devices` sub-collection: "<account path>/devices".
QString devicesCollectionOf(const QString& accountPath);

// The last segment of a document path (the account id of an account path).
QString documentIdOf(const QString& documentPath);

}  // namespace velmora
