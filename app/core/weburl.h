#pragma once
// Web addresses that the viewer app opens (update downloads, ad and
// notification links) or that the console itself requests (the ingest
// server): one parse decides, the one the request is made with.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace velmora {

// The address as a request reads it (QUrl, strict), or none unless: it
// parses strictly as a whole, holding no blank, quote or other character
// that a URL may not hold; its scheme is http or https; it carries no user
// information; and its host is a name (letters, digits, "-", "_" between
// dots, international names as their ASCII form), an IPv4 address in full
// or an IPv6 literal, read as written: "http://127.0" is refused, since a
// request would go to 127.0.0.0.
std::optional<QUrl> parseWebUrl(const QString& text);

// Whether an optional link field may be stored: empty after trimming, or a
// web address by parseWebUrl once trimmed.
bool isEmptyOrWebUrl(const QString& text);

}  // namespace velmora
