/*
 * Splits an ID token at its dots, decodes the middle part as base64url JSON that must be an
 * object, and turns numeric claims into UTC date-times.
 */
#include "idtokenclaims.h"

#include <cmath>

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include "boundedjson.h"

namespace cloud {

std::optional<Value> decodeIdTokenClaims(const QString& token) {
  const QList<QByteArray> parts = token.toLatin1().split('.');
  // "a.b", "a.b.c.d" or "a..c" all give none.
  if (parts.size() != 3 || parts[1].isEmpty()) return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(
      parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
  // AbortOnBase64DecodingErrors makes a bad character fail the decode instead of being skipped.
  if (!decoded) return std::nullopt;
  std::optional<Value> claims = parseBoundedJson(*decoded);
  if (!claims || !claims->is_object()) return std::nullopt;
  return claims;
}

QDateTime claimTime(const Value& claims, const char* key) {
  const auto it = claims.find(key);
  if (it == claims.end() || !it->is_number()) return {};
  const double seconds = it->get<double>();
  if (!std::isfinite(seconds) || seconds < 0 || seconds > static_cast<double>(kLatestClaimSeconds)) return {};
  // Fractions are truncated to milliseconds: 1.2345 seconds becomes 1234 ms.
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0), Qt::UTC);
}

}  // namespace cloud
