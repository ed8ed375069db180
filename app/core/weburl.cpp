#include "weburl.h"

#include "uri.h"

namespace velmora {

namespace {

bool isHostNameCharacter(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

// A name of letters, digits, "-" and "_" between dots (a final dot allowed).
bool isHostName(const QString& host) {
  QStringList labels = host.split(u'.');
  if (labels.size() > 1 && labels.last().isEmpty()) labels.removeLast();
  for (const QString& label : labels) {
    if (label.isEmpty() || label.size() > 63) return false;
    for (const QChar c : label)
      if (!isHostNameCharacter(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<QUrl> parseWebUrl(const QString& text) {
  for (const QChar c : text) {
    // QUrl's strict mode still lets some of these through in places.
    if (c.isSpace() || c.category() == QChar::Other_Control || QStringView(u"\"<>\\^`{|}").contains(c))
      return std::nullopt;
  }
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return std::nullopt;
  if (!url.userInfo().isEmpty()) return std::nullopt;
  const QString host = url.host(QUrl::FullyEncoded);
  if (host.isEmpty()) return std::nullopt;
  if (host.contains(u':')) return url;  // an IPv6 literal, checked by the parse
  if (!isHostName(host)) return std::nullopt;
  // The host as written must be the host the request goes to: QUrl reads a
  // shorthand IPv4 address ("127.0", "1.2.3") as another one.
  const std::optional<UriReference> written = tryParseUri(text);
  if (!written) return std::nullopt;
  if (QUrl::toAce(written->host.toLower()) != host.toUtf8() && written->host.toLower() != url.host().toLower())
    return std::nullopt;
  return url;
}

bool isEmptyOrWebUrl(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() || parseWebUrl(trimmed).has_value();
}

}  // namespace velmora
