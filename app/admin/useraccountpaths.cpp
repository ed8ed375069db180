/*
 * Builds "collection/id" paths by plain concatenation, so each builder relies on its caller having
 * passed the id through isSingleSegmentId.
 */
#include "useraccountpaths.h"

namespace velmora {

bool isSingleSegmentId(const QString& id) {
  // An empty id would end a path in "/", and a "/" inside it would add segments.
  return !id.isEmpty() && !id.contains(u'/') && id != u"." && id != u"..";
}

QString telegramAccountPath(const QString& accountId) {
  return QLatin1String(kTelegramAccountsCollection) + u'/' + accountId;
}

QString accessDevicePath(const QString& deviceHash) {
  return QLatin1String(kAccessDevicesCollection) + u'/' + deviceHash;
}

QString deviceAdmissionPath(const QString& accountId) {
  return QLatin1String(kDeviceAdmissionsCollection) + u'/' + accountId;
}

QString accountDevicePath(const QString& accountId, const QString& deviceHash) {
  return devicesCollectionOf(telegramAccountPath(accountId)) + u'/' + deviceHash;
}

QString devicesCollectionOf(const QString& accountPath) { return accountPath + QStringLiteral("/devices"); }

// section with -1 takes the text after the last "/", so "telegram_accounts/ab12" gives "ab12", and
// a path without "/" comes back whole.
QString documentIdOf(const QString& documentPath) { return documentPath.section(u'/', -1); }

}  // namespace velmora
