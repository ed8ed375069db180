#pragma once
// Tolerant parsing of URI references (RFC 3986): absolute URIs, relative
// references and texts without a scheme.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace velmora {

// The parts of a URI reference as they stand in the text (no case folding,
// no percent-decoding; pathSegments() decodes).
struct UriReference {
  QString scheme;    // empty for a relative reference
  bool hasAuthority = false;  // "//" was present
  QString userInfo;  // before "@" in the authority; empty when there is none
  QString host;      // reg-name, IPv4 text or "[...]" literal without the brackets
  std::optional<qint64> port;  // none when absent or empty ("host:")
  QString path;
  std::optional<QString> query;     // without "?"; none when there is no "?"
  std::optional<QString> fragment;  // without "#"; none when there is no "#"

  bool hasQuery() const { return query.has_value(); }
  bool hasFragment() const { return fragment.has_value(); }
  // The path split at "/" (one leading "/" dropped first), each segment
  // percent-decoded as UTF-8; an invalid escape stays as written. Empty for
  // an empty path.
  QStringList pathSegments() const;
};

// Parses the whole text as a URI reference; none when it is malformed. No
// trimming and no scheme or host rules: callers add their own.
//
// Refused: a scheme that is empty or does not match ALPHA *(ALPHA / DIGIT /
// "+" / "-" / "."); a host literal that opens "[" without closing it, or whose
// inside is not an IPv6 address (with an optional "%25" zone) or IPvFuture; any
// text after "]" other than ":" and a port; a host holding "@", "[" or "]";
// user information holding "[" or "]"; a port that is not all digits or
// exceeds the signed 64-bit range.
// Tolerated as written (as RFC 3986's lenient readers do): characters outside
// the grammar in the user information, a reg-name host, the path, the query
// and the fragment (blanks, non-ASCII, "%" without two hex digits).
std::optional<UriReference> tryParseUri(const QString& text);

}  // namespace velmora
