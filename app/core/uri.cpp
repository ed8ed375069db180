/*
 * Splits a URI reference text into its parts in a fixed order: the fragment at the first "#", then
 * the query at the first "?" before it, then a scheme ending at a ":" that comes before any "/",
 * then an authority after "//" up to the next "/", and what is left is the path. Only the scheme,
 * the bracketed host literal, the host and user-information delimiters and the port are checked.
 * The helper predicates test ASCII character classes and the IPv4, IPv6, IPvFuture and zone
 * grammars for bracketed hosts. UriReference keeps every part as written, and pathSegments decodes
 * percent escapes only when it is called.
 */
#include "uri.h"

#include <limits>

#include <QtCore/QByteArray>

namespace velmora {

namespace {

bool isAlpha(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool isUnreserved(QChar c) { return isAlpha(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~'; }
bool isSubDelim(QChar c) {
  switch (c.unicode()) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

bool isValidScheme(QStringView scheme) {
  if (scheme.isEmpty() || !isAlpha(scheme.front()))
    return false;
  for (const QChar c : scheme) {
    if (!isAlpha(c) && !isDigit(c) && c != u'+' && c != u'-' && c != u'.')
      return false;
  }
  return true;
}

// dec-octet "." dec-octet "." dec-octet "." dec-octet
bool isIpv4Address(QStringView text) {
  // Splitting "1..2.3" gives four parts, one of them empty, so the empty-part check below refuses
  // it rather than the count.
  const auto parts = text.split(u'.');
  if (parts.size() != 4)
    return false;
  for (const QStringView part : parts) {
    if (part.isEmpty() || part.size() > 3)
      return false;
    for (const QChar c : part) {
      if (!isDigit(c))
        return false;
    }
    // A leading zero is refused, so "010" and "00" fail while "0" and "10" pass.
    if (part.size() > 1 && part.front() == u'0')
      return false;
    // At most three digits reach this point, so toInt cannot overflow here; it only refuses 256 to
    // 999.
    if (part.toInt() > 255)
      return false;
  }
  return true;
}

// RFC 3986 IPv6address: eight h16 groups, or fewer with one "::", the last
// two groups optionally written as an IPv4 address.
bool isIpv6Address(QStringView text) {
  if (text.isEmpty())
    return false;
  // At most one "::" is allowed. The second search starts one past the first, so ":::" is found
  // again at offset 1 and refused.
  const qsizetype doubleColon = text.indexOf(u"::");
  if (doubleColon >= 0 && text.indexOf(u"::", doubleColon + 1) >= 0)
    return false;

  // Counts the h16 groups on one side of "::", with an IPv4 tail counting as two groups. An empty
  // side has zero groups, as the left side of "::1" does.
  auto countGroups = [](QStringView part, bool allowIpv4Tail, int& groups) {
    groups = 0;
    if (part.isEmpty())
      return true;
    const auto groupTexts = part.split(u':');
    for (qsizetype i = 0; i < groupTexts.size(); ++i) {
      const QStringView groupText = groupTexts.at(i);
      // Only the last group may be dotted, and only on a side that can end the address; the side
      // before "::" is checked with the tail disallowed.
      if (allowIpv4Tail && i == groupTexts.size() - 1 && groupText.contains(u'.')) {
        if (!isIpv4Address(groupText))
          return false;
        groups += 2;
        continue;
      }
      // An empty group catches a stray single colon: "1:" and ":1" split into a text with one
      // empty part.
      if (groupText.isEmpty() || groupText.size() > 4)
        return false;
      for (const QChar c : groupText) {
        if (!isHexDigit(c))
          return false;
      }
      groups += 1;
    }
    return true;
  };

  if (doubleColon < 0) {
    int groups = 0;
    // Without "::", exactly eight groups are required, for example "1:2:3:4:5:6:7:8", or six
    // groups followed by an IPv4 tail.
    return countGroups(text, true, groups) && groups == 8;
  }
  int head = 0;
  int tail = 0;
  const QStringView before = text.left(doubleColon);
  const QStringView after = text.mid(doubleColon + 2);
  if (!countGroups(before, false, head) || !countGroups(after, true, tail))
    return false;
  // The "::" stands for at least one zero group, so the written groups may total at most seven;
  // "1::8" gives 1 + 1 = 2.
  return head + tail <= 7;
}

// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
bool isIpvFuture(QStringView text) {
  // The shortest accepted form is "v1.x", which is four characters.
  if (text.size() < 4 || (text.front() != u'v' && text.front() != u'V'))
    return false;
  const qsizetype dot = text.indexOf(u'.');
  // The dot must leave at least one hex digit after the "v", so "v.x", with its dot at index 1, is
  // refused.
  if (dot < 2)
    return false;
  for (const QChar c : text.mid(1, dot - 1)) {
    if (!isHexDigit(c))
      return false;
  }
  const QStringView rest = text.mid(dot + 1);
  if (rest.isEmpty())
    return false;
  for (const QChar c : rest) {
    if (!isUnreserved(c) && !isSubDelim(c) && c != u':')
      return false;
  }
  return true;
}

// The inside of "[...]": IPv6address, IPv6address "%25" zone (RFC 6874), or IPvFuture.
bool isIpLiteral(QStringView text) {
  if (isIpvFuture(text))
    return true;
  // The first "%" starts the zone, which must be "%25" followed by at least one unreserved
  // character or further escape; the part before it must be an IPv6 address.
  const qsizetype zone = text.indexOf(u'%');
  if (zone < 0)
    return isIpv6Address(text);
  const QStringView zoneId = text.mid(zone);
  // A size of 3 means the text is "%25" with nothing after it.
  if (!zoneId.startsWith(u"%25") || zoneId.size() == 3)
    return false;
  for (qsizetype i = 3; i < zoneId.size(); ++i) {
    const QChar c = zoneId.at(i);
    if (c == u'%') {
      // A further escape needs two hex digits inside the text; in "%25eth%2" the last "%" has only
      // one digit after it and is refused.
      if (i + 2 >= zoneId.size() || !isHexDigit(zoneId.at(i + 1)) || !isHexDigit(zoneId.at(i + 2)))
        return false;
      i += 2;
    } else if (!isUnreserved(c)) {
      return false;
    }
  }
  return isIpv6Address(text.left(zone));
}

bool parsePort(QStringView text, std::optional<qint64>& port) {
  if (text.isEmpty()) {
    // "host:" with an empty port text leaves the port unset, the same as having no port.
    port.reset();
    return true;
  }
  qint64 value = 0;
  for (const QChar c : text) {
    if (!isDigit(c))
      return false;
    const int digit = c.unicode() - '0';
    // The bound is checked before multiplying, so value * 10 + digit can never pass the qint64
    // maximum; a longer digit run is refused instead of wrapping.
    if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  port = value;
  return true;
}

bool parseAuthority(QStringView authority, UriReference& uri) {
  QStringView hostPort = authority;
  const qsizetype at = authority.indexOf(u'@');
  if (at >= 0) {
    const QStringView userInfo = authority.left(at);
    if (userInfo.contains(u'[') || userInfo.contains(u']'))
      return false;
    uri.userInfo = userInfo.toString();
    hostPort = authority.mid(at + 1);
  }

  QStringView portText;
  bool hasPort = false;
  // A bracketed host ends at the first "]", and only ":" followed by a port may come after it.
  if (hostPort.startsWith(u'[')) {
    const qsizetype close = hostPort.indexOf(u']');
    if (close < 0)
      return false;
    const QStringView literal = hostPort.mid(1, close - 1);
    if (!isIpLiteral(literal))
      return false;
    uri.host = literal.toString();
    const QStringView rest = hostPort.mid(close + 1);
    if (!rest.isEmpty()) {
      if (rest.front() != u':')
        return false;
      hasPort = true;
      portText = rest.mid(1);
    }
  } else {
    // An unbracketed host ends at the first ":", so all the rest is port text; "a:1:2" fails in
    // parsePort because ":" is not a digit.
    const qsizetype colon = hostPort.indexOf(u':');
    const QStringView host = colon >= 0 ? hostPort.left(colon) : hostPort;
    if (host.contains(u'@') || host.contains(u'[') || host.contains(u']'))
      return false;
    uri.host = host.toString();
    if (colon >= 0) {
      hasPort = true;
      portText = hostPort.mid(colon + 1);
    }
  }
  return !hasPort || parsePort(portText, uri.port);
}

int hexValue(QChar c) {
  if (isDigit(c))
    return c.unicode() - '0';
  if (c >= u'a' && c <= u'f')
    return c.unicode() - 'a' + 10;
  return c.unicode() - 'A' + 10;
}

QString percentDecode(const QString& text) {
  // A text without "%" is returned as it is, with no UTF-8 round trip.
  if (!text.contains(u'%'))
    return text;
  QByteArray bytes;
  // Decoding works on UTF-8 bytes so that the escapes of one multibyte character, such as
  // "%C3%A9", are joined back into "é" by fromUtf8.
  const QByteArray utf8 = text.toUtf8();
  bytes.reserve(utf8.size());
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const char c = utf8.at(i);
    // The check i + 2 < size keeps both hex digits inside the text; a "%" without two hex digits
    // after it is copied as written.
    if (c == '%' && i + 2 < utf8.size() && isHexDigit(QChar::fromLatin1(utf8.at(i + 1))) &&
        isHexDigit(QChar::fromLatin1(utf8.at(i + 2)))) {
      bytes.append(char(hexValue(QChar::fromLatin1(utf8.at(i + 1))) * 16 + hexValue(QChar::fromLatin1(utf8.at(i + 2)))));
      i += 2;
    } else {
      bytes.append(c);
    }
  }
  return QString::fromUtf8(bytes);
}

}  // namespace

QStringList UriReference::pathSegments() const {
  if (path.isEmpty())
    return {};
  // Only one leading "/" is dropped, so "/a/b" gives ["a","b"], "//a" gives ["","a"] and "a/"
  // gives ["a",""].
  const QString rest = path.startsWith(u'/') ? path.mid(1) : path;
  QStringList segments = rest.split(u'/');
  for (QString& segment : segments)
    segment = percentDecode(segment);
  return segments;
}

std::optional<UriReference> tryParseUri(const QString& text) {
  UriReference uri;
  QStringView rest(text);

  // Fragment and query end the text; cut them off first.
  const qsizetype hash = rest.indexOf(u'#');
  if (hash >= 0) {
    uri.fragment = rest.mid(hash + 1).toString();
    rest = rest.left(hash);
  }
  // The query is searched for only before the "#", so a "?" inside the fragment stays part of the
  // fragment.
  const qsizetype question = rest.indexOf(u'?');
  if (question >= 0) {
    uri.query = rest.mid(question + 1).toString();
    rest = rest.left(question);
  }

  // A ":" before the first "/" ends a scheme; in a relative reference the
  // first segment may not hold a ":".
  const qsizetype colon = rest.indexOf(u':');
  const qsizetype slash = rest.indexOf(u'/');
  // The text before the ":" is a scheme only when no "/" comes first; in "a/b:c" the ":" follows a
  // "/", so the whole text stays a path.
  if (colon >= 0 && (slash < 0 || colon < slash)) {
    const QStringView scheme = rest.left(colon);
    if (!isValidScheme(scheme))
      return std::nullopt;
    uri.scheme = scheme.toString();
    rest = rest.mid(colon + 1);
  }

  // The authority runs from after "//" up to the next "/"; the query and fragment have already
  // been cut off, so "?" and "#" cannot end it.
  if (rest.startsWith(u"//")) {
    uri.hasAuthority = true;
    rest = rest.mid(2);
    const qsizetype end = rest.indexOf(u'/');
    const QStringView authority = end >= 0 ? rest.left(end) : rest;
    if (!parseAuthority(authority, uri))
      return std::nullopt;
    // The path keeps its leading "/"; with no "/" after the authority, the path is empty.
    rest = end >= 0 ? rest.mid(end) : QStringView();
  }
  uri.path = rest.toString();
  return uri;
}

}  // namespace velmora
