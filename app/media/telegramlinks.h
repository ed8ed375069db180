#pragma once
// Telegram post links and the rules for playable sources.
//
// A media record points at a video either through a post in a Telegram
// channel or through a direct web address of a media file. These functions
// decide which texts are post links, write a post link in its one canonical
// form, and tell whether a text is acceptable as a playable source. They are
// pure functions of their argument and of two deployment settings
// (telegramPostLinkHosts, telegramServiceDomain); none of them throws.

#include <optional>

#include <QtCore/QString>

namespace velmora {

// A parsed post link.
struct TelegramPostLink {
  // "-100" followed by the channel number for a private channel; the channel
  // name exactly as written (no "@") for a public one.
  QString chat;
  // The post's number within the channel, always greater than 0.
  qint64 messageId = 0;

  bool operator==(const TelegramPostLink&) const = default;
};

// The text refused by validateMediaSource.
QString mediaSourceErrorText();

// The post link named by `text`, or none. Accepts full links on any of the
// post-link hosts (any letter case, http or https, with port, query, fragment,
// "s/" prefix or forum topic), links without a scheme, and bare
// "@channel/post" or "channel/topic/post" texts.
std::optional<TelegramPostLink> parseTelegramPostLink(const QString& text);

// "https://<canonical host>/<channel>/<post>" (or ".../c/<number>/<post>") for
// a post link; any other text trimmed and otherwise unchanged.
QString canonicalTelegramLink(const QString& text);

// A post link in its canonical form.
QString canonicalTelegramLink(const TelegramPostLink& link);

// parseTelegramPostLink gives a record.
bool isTelegramPostLink(const QString& text);

// None when the text is acceptable as one playable source (empty, a post link,
// or a complete http/https address without blanks outside the messaging
// service's own domains); otherwise mediaSourceErrorText().
std::optional<QString> validateMediaSource(const QString& text);

// The trimmed text parses as a URI with scheme http or https, a host and no
// user-info.
bool isCompleteWebUrl(const QString& text);

// Trimmed, with every trailing "/" removed.
QString normalizeBaseUrl(const QString& text);

}  // namespace velmora
