#pragma once
// Flattening of stored link lists and episodes into the editor's texts, and
// the merges that rebuild them from the edited texts at save time.
//
// Every comparison of sources is made between canonical forms
// (canonicalTelegramLink). A merge matches each typed line or draft row to
// the stored entry it came from, so that labels, extra fields and addresses
// derived from an unchanged Telegram post survive an edit, while whatever
// belonged to a replaced post is dropped. Labels are never renumbered.

#include <functional>
#include <string_view>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "cloud/value.h"

namespace velmora {

class StudioConsoleState;
using Value = cloud::Value;

// Predicate over canonical source texts that tells Telegram post links apart.
using PostLinkPredicate = std::function<bool(const QString&)>;

// A stored link list as link lines: the url of every map element (the text
// form of the element itself for any other element), trimmed, empty ones and
// repeats skipped, joined by "\n". Only when that gives nothing, the trimmed
// text form of `fallback`.
QString joinLinkLines(const Value& value, const Value& fallback);

// The canonical sources of one stored episode: its post link, its watch and
// download entries (without the addresses derived from the post), and, when
// it has no post link, its streamUrl, downloadUrl and url.
QStringList episodeSourceLinks(const Value& episode);

// The map elements of a list, each copied; any other value gives nothing.
std::vector<Value> toMapList(const Value& value);

// Link entries ({label, url, …}) from typed lines (one link per line, in
// canonical form, repeats skipped), each lending the label and extra fields of
// the existing entry with the same canonical url; unnamed entries are
// labelled "Server <position>".
Value buildServerLinks(const QString& linesText, const Value& existing);

// {telegramUrl, watchLinks, downloadLinks, streamUrl, downloadUrl} of a movie
// or series from its typed texts. When the post link changed (or was removed),
// the entries naming the record's old streamUrl / downloadUrl are dropped.
// `loadedRecord` is the record opened for editing, or an empty map.
Value buildTopLevelLinks(const QString& watchText, const QString& downloadText, const QString& telegramText,
                         const Value& loadedRecord);

// The record's `episodes` list rebuilt from draft text over the stored
// episodes. A row without a link that no stored episode backs is left out;
// `leftOut`, when given, receives how many were. Throws the draft's
// FormatError.
Value mergeEpisodes(const QString& draftText, const PostLinkPredicate& isPostLink, const Value& storedEpisodesValue,
                    qsizetype* leftOut = nullptr);

// mergeEpisodes with isTelegramPostLink over the episodes of the record that
// the console state holds as loaded (none for a new record).
Value mergeEditorEpisodes(const StudioConsoleState& state, const QString& draftText, qsizetype* leftOut = nullptr);

// The context of one matched episode that mergeEpisodeLinks reads.
struct EpisodeLinkMerge {
  const Value& base;               // the matched stored episode, or an empty map
  const QStringList& sources;      // the row's canonical sources
  const QStringList& baseSources;  // episodeSourceLinks(base)
  bool kept;                       // the episode's post link is set and unchanged
};

// One link list of a merged episode (listKey "watchLinks" with singleKey
// "streamUrl", or "downloadLinks" with "downloadUrl").
Value mergeEpisodeLinks(const EpisodeLinkMerge& merge, std::string_view listKey, std::string_view singleKey);

}  // namespace velmora
