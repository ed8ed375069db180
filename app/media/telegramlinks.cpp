/*
 * Recognises Telegram post links and checks media sources. parseTelegramPostLink trims the text
 * and completes scheme-less forms into https links. It then accepts the link only for http or
 * https, with no user-info and a host that compares equal to a configured post-link host. The
 * non-empty path segments then go to privatePost for the "c/<number>" shape and to publicPost
 * otherwise. canonicalTelegramLink rebuilds a link on the first configured host.
 * validateMediaSource accepts post links and complete web URLs outside the service's domains. The
 * host lists are read from settings on each call.
 */
#include "telegramlinks.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include "core/settings.h"
#include "core/uri.h"
#include "core/valuetext.h"

namespace velmora {

namespace {

const QStringList& postLinkHosts() { return settings().telegramPostLinkHosts; }

// With an empty host list, no host matches.
bool isPostLinkHost(const QString& lowerHost) {
  for (const QString& host : postLinkHosts()) {
    if (lowerHost.compare(host, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The first configured host is the canonical one; with no hosts configured, it is the empty
// string.
QString canonicalHost() {
  const QStringList& hosts = postLinkHosts();
  return hosts.isEmpty() ? QString() : hosts.front().toLower();
}

// Equivalent of the case-insensitive test "^(?:host1|host2|host3)/".
bool startsWithPostLinkHost(const QString& text) {
  for (const QString& host : postLinkHosts()) {
    if (host.isEmpty()) continue;
    // Requiring "/" right after the host keeps a longer name that starts with a host, such as
    // "t.mex/1" against "t.me", from matching.
    if (text.size() > host.size() && text.startsWith(host, Qt::CaseInsensitive) && text[host.size()] == u'/')
      return true;
  }
  return false;
}

// The host as a browser compares it: percent-escapes decoded ("t%2Eme" names
// the host t.me), then the IDNA mapping: compatibility forms folded (NFKC:
// full-width letters), case folded, and the ideographic and full-width full
// stops (U+3002, U+FF0E, U+FF61) read as ".".
QString comparableHost(const UriReference& uri) {
  QString host = uri.host.contains(u'%') ? QString::fromUtf8(QByteArray::fromPercentEncoding(uri.host.toUtf8()))
                                         : uri.host;
  host = host.normalized(QString::NormalizationForm_KC).toCaseFolded();
  for (QChar& c : host) {
    if (c == QChar(0x3002) || c == QChar(0xFF0E) || c == QChar(0xFF61)) c = u'.';
  }
  return host;
}

bool isWebScheme(const QString& scheme) {
  return scheme.compare(u"http", Qt::CaseInsensitive) == 0 || scheme.compare(u"https", Qt::CaseInsensitive) == 0;
}

// The URI's path segments (percent-decoded) without the empty ones.
QStringList nonEmptyPathSegments(const UriReference& uri) {
  QStringList segments = uri.pathSegments();
  segments.removeAll(QString());
  return segments;
}

// A segment read as an integer greater than 0; 0 when it does not read.
qint64 positiveNumber(const QString& segment) {
  const std::optional<qint64> number = readInteger(segment);
  // Zero, negatives and unreadable text all give 0, so callers need only one test for > 0.
  return number && *number > 0 ? *number : 0;
}

bool isReservedChannelName(const QString& name) {
  static const QStringList reserved{QStringLiteral("c"),           QStringLiteral("joinchat"),
                                    QStringLiteral("share"),       QStringLiteral("addstickers"),
                                    QStringLiteral("addemoji"),    QStringLiteral("proxy"),
                                    QStringLiteral("socks")};
  // Compared in lower case, so "JoinChat" is reserved too.
  return reserved.contains(name.toLower());
}

// Completes a text without "://" into a link on a post-link host.
QString completeLinkText(const QString& trimmed) {
  // A text with a scheme is left for the URI parser to judge.
  if (trimmed.contains(QStringLiteral("://"))) return trimmed;
  if (startsWithPostLinkHost(trimmed)) return QStringLiteral("https://") + trimmed;
  static const QRegularExpression bare(QStringLiteral("^@?[A-Za-z0-9_]+/\\d+(?:/\\d+)?(?:\\?.*)?\\z"));
  if (bare.match(trimmed).hasMatch()) {
    QString rest = trimmed;
    if (rest.startsWith(u'@')) rest.remove(0, 1);
    return QStringLiteral("https://") + canonicalHost() + u'/' + rest;
  }
  return trimmed;
}

std::optional<TelegramPostLink> privatePost(const QStringList& segments) {
  // Called only with three or four segments that start with "c". segments[1] is the channel and
  // the last segment is the post. In the four-segment form, segments[2] must also be positive.
  // Example: "c/1234/7" gives chat "-1001234" and post 7.
  const qint64 channel = positiveNumber(segments[1]);
  const qint64 post = positiveNumber(segments.back());
  if (channel <= 0 || post <= 0) return std::nullopt;
  if (segments.size() == 4 && positiveNumber(segments[2]) <= 0) return std::nullopt;
  return TelegramPostLink{QStringLiteral("-100") + QString::number(channel), post};
}

std::optional<TelegramPostLink> publicPost(QStringList segments) {
  // A leading "s" is dropped, so "s/news/42" reads as "news/42".
  if (!segments.isEmpty() && segments.front() == u"s") segments.removeFirst();
  // Two segments are channel/post; three are channel/topic/post, and the middle one must be a
  // positive number.
  if (segments.size() != 2 && segments.size() != 3) return std::nullopt;
  static const QRegularExpression channelName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*\\z"));
  const QString& name = segments.front();
  // The name must start with a letter. Reserved words such as "joinchat" are refused, so
  // invitation and sticker paths are never read as channels.
  if (!channelName.match(name).hasMatch() || isReservedChannelName(name)) return std::nullopt;
  const qint64 post = positiveNumber(segments.back());
  if (post <= 0) return std::nullopt;
  if (segments.size() == 3 && positiveNumber(segments[1]) <= 0) return std::nullopt;
  return TelegramPostLink{name, post};
}

}  // namespace

QString mediaSourceErrorText() {
  return QStringLiteral(
      "Use a Telegram message/post link or a complete http:// or https:// media URL. Channel invitations and "
      "plain text are not playable sources.");
}

std::optional<TelegramPostLink> parseTelegramPostLink(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const std::optional<UriReference> uri = tryParseUri(completeLinkText(trimmed));
  if (!uri) return std::nullopt;
  // The host is compared in its comparable form, so letter case, percent-escapes and full-width
  // stops do not hide a post-link host.
  if (!isWebScheme(uri->scheme) || !uri->userInfo.isEmpty() || !isPostLinkHost(comparableHost(*uri)))
    return std::nullopt;
  const QStringList segments = nonEmptyPathSegments(*uri);
  // Any other shape, including "c" with two segments, goes to publicPost. There "c" is a reserved
  // name and is refused.
  if ((segments.size() == 3 || segments.size() == 4) && segments.front() == u"c") return privatePost(segments);
  return publicPost(segments);
}

QString canonicalTelegramLink(const TelegramPostLink& link) {
  const QString chatPart = link.chat.startsWith(QStringLiteral("-100")) ? QStringLiteral("c/") + link.chat.mid(4)
                                                                        : link.chat;
  return QStringLiteral("https://") + canonicalHost() + u'/' + chatPart + u'/' + QString::number(link.messageId);
}

QString canonicalTelegramLink(const QString& text) {
  const QString trimmed = text.trimmed();
  // Whitespace-only text comes back as the empty string.
  if (trimmed.isEmpty()) return trimmed;
  const std::optional<TelegramPostLink> link = parseTelegramPostLink(trimmed);
  return link ? canonicalTelegramLink(*link) : trimmed;
}

bool isTelegramPostLink(const QString& text) { return parseTelegramPostLink(text).has_value(); }

std::optional<QString> validateMediaSource(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // Post links pass before the host check, so a post link on the service's domain is accepted
  // while any other address there is refused.
  if (isTelegramPostLink(trimmed)) return std::nullopt;

  const std::optional<UriReference> uri = tryParseUri(trimmed);
  QString host = uri ? comparableHost(*uri) : QString();
  if (host.startsWith(QStringLiteral("www."))) host.remove(0, 4);
  // "t.me." names the same host as "t.me" (the root label written out).
  if (host.endsWith(u'.')) host.chop(1);
  const QString domain = settings().telegramServiceDomain.toLower();
  const bool serviceHost = isPostLinkHost(host) ||
                           (!domain.isEmpty() && (host == domain || host.endsWith(u'.' + domain)));
  if (serviceHost) return mediaSourceErrorText();

  static const QRegularExpression whiteSpace(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
  // Whitespace anywhere inside the text is refused, on top of the URL test.
  if (isCompleteWebUrl(trimmed) && !whiteSpace.match(trimmed).hasMatch()) return std::nullopt;
  return mediaSourceErrorText();
}

bool isCompleteWebUrl(const QString& text) {
  const std::optional<UriReference> uri = tryParseUri(text.trimmed());
  // A non-empty host is required, so a scheme followed by a path alone is refused.
  return uri && isWebScheme(uri->scheme) && !uri->host.isEmpty() && uri->userInfo.isEmpty();
}

QString normalizeBaseUrl(const QString& text) {
  QString result = text.trimmed();
  qsizetype end = result.size();
  while (end > 0 && result[end - 1] == u'/') --end;
  result.truncate(end);
  return result;
}

}  // namespace velmora
