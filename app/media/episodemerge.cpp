/*
 * Turns edited link texts and an episode draft back into stored records. buildServerLinks and
 * buildTopLevelLinks rebuild a record's link lists from one URL per line, reusing stored entries
 * whose canonical URL matches, together with their labels. mergeEpisodes pairs each draft row with
 * a stored episode (by original index in the structured form; by shared sources, label or position
 * in the line form) and copies that episode. It rewrites the label and season, and rewrites the
 * post and link lists through mergeEpisodeLinks only when the sources changed. The taken flag lets
 * each stored episode be claimed once; rows with no source and no match are dropped and counted.
 */
#include "episodemerge.h"

#include <algorithm>
#include <optional>

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include "core/studioconsolestate.h"
#include "core/valuetext.h"
#include "episodedraft.h"
#include "telegramlinks.h"

namespace velmora {

namespace {

const Value& emptyMap() {
  static const Value empty = Value::object();
  return empty;
}

// Positions count from 1.
QString serverLabel(qsizetype position) { return QStringLiteral("Server ") + QString::number(position); }

Value linkEntry(const QString& label, const QString& url) {
  Value entry = Value::object();
  entry["label"] = label.toStdString();
  entry["url"] = url.toStdString();
  return entry;
}

QString canonicalText(const Value& value) { return canonicalTelegramLink(textForm(value)); }

QString canonicalUrlOf(const Value& entry) { return canonicalText(valueAt(entry, "url")); }

// Collects trimmed, distinct URLs from a list of strings or maps holding "url"; the single
// fallback value is used only when the list yields none.
QStringList linkLines(const Value& value, const Value& fallback) {
  QStringList lines;
  if (value.is_array()) {
    for (const Value& element : value) {
      const QString line = (element.is_object() ? textForm(valueAt(element, "url")) : textForm(element)).trimmed();
      if (!line.isEmpty() && !lines.contains(line)) lines.append(line);
    }
  }
  if (lines.isEmpty()) {
    const QString single = textForm(fallback).trimmed();
    if (!single.isEmpty()) lines.append(single);
  }
  return lines;
}

// Only a stored string can match; a number or null never does.
bool isStoredText(const Value& stored, const QString& text) {
  return stored.is_string() && QString::fromStdString(stored.get_ref<const std::string&>()) == text;
}

bool urlNamedIn(const Value& entries, const QString& canonicalUrl) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const Value& entry) { return canonicalUrlOf(entry) == canonicalUrl; });
}

// The stored episodes with their sources computed once.
struct StoredEpisode {
  Value map;
  QStringList sources;
  qint64 season = 1;
  // Set once a draft row has claimed this episode, so no two rows build on the same stored
  // episode.
  bool taken = false;
};

}  // namespace

QString joinLinkLines(const Value& value, const Value& fallback) {
  return linkLines(value, fallback).join(u'\n');
}

// The order of sources is the canonical post link first, then the watch and download list URLs,
// and then the single stream, download and generic URLs only when there is no post. Duplicates and
// empty canonical forms are dropped.
QStringList episodeSourceLinks(const Value& episode) {
  const QString post = canonicalText(valueAt(episode, "telegramUrl"));
  const Value& streamUrl = valueAt(episode, "streamUrl");
  const Value& downloadUrl = valueAt(episode, "downloadUrl");
  QStringList result;
  // When there is a post, a URL stored in streamUrl or downloadUrl is skipped unless its canonical
  // form is the post itself.
  const auto add = [&](const QString& text) {
    const QString canonical = canonicalTelegramLink(text);
    if (canonical.isEmpty() || result.contains(canonical)) return;
    // With a post link, the addresses derived from that post are not sources
    // of their own.
    if (!post.isEmpty() && (isStoredText(streamUrl, text) || isStoredText(downloadUrl, text)) &&
        canonical != post)
      return;
    result.append(canonical);
  };
  add(post);
  for (const char* key : {"watchLinks", "downloadLinks"}) {
    // With an empty-string fallback, a missing list adds nothing.
    const QString lines = joinLinkLines(valueAt(episode, key), Value(""));
    for (const QStringView line : QStringView(lines).split(u'\n')) add(line.toString());
  }
  if (post.isEmpty()) {
    for (const char* key : {"streamUrl", "downloadUrl", "url"}) add(textForm(valueAt(episode, key)));
  }
  return result;
}

std::vector<Value> toMapList(const Value& value) {
  std::vector<Value> maps;
  if (!value.is_array()) return maps;
  for (const Value& element : value) {
    if (element.is_object()) maps.push_back(element);
  }
  return maps;
}

// Lines are split on any run of CR and LF, and each canonical URL is kept once, in line order. A
// stored entry with the same canonical URL is reused with all its fields; a new entry, or one
// without a label, gets "Server n" from its position in the result, so lines a, a, b give Server 1
// and Server 2.
Value buildServerLinks(const QString& linesText, const Value& existing) {
  const std::vector<Value> entries = toMapList(existing);
  QStringList entryUrls;
  entryUrls.reserve(static_cast<qsizetype>(entries.size()));
  for (const Value& entry : entries) entryUrls.append(canonicalUrlOf(entry));

  static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
  Value result = Value::array();
  QStringList resultUrls;
  for (const QString& line : linesText.split(lineBreaks)) {
    const QString url = canonicalTelegramLink(line);
    // A line whose canonical form is empty is skipped and does not take a position.
    if (url.isEmpty() || resultUrls.contains(url)) continue;
    const qsizetype match = entryUrls.indexOf(url);
    Value entry = match >= 0 ? entries[static_cast<size_t>(match)] : Value::object();
    if (!hasValueAt(entry, "label")) entry["label"] = serverLabel(resultUrls.size() + 1).toStdString();
    // The URL is written back in canonical form, even for a reused entry.
    entry["url"] = url.toStdString();
    result.push_back(std::move(entry));
    resultUrls.append(url);
  }
  return result;
}

Value buildTopLevelLinks(const QString& watchText, const QString& downloadText, const QString& telegramText,
                         const Value& loadedRecord) {
  const QString post = canonicalTelegramLink(telegramText);
  const QString oldPost = canonicalText(valueAt(loadedRecord, "telegramUrl"));
  // Only a stored post that was non-empty and now differs counts as a change; adding a first post
  // does not.
  const bool changed = !oldPost.isEmpty() && oldPost != post;

  const auto links = [&](const QString& text, const char* listKey, const char* singleKey) {
    Value list = buildServerLinks(text, valueAt(loadedRecord, listKey));
    // When the post changed, the entry matching the old single streamUrl or downloadUrl is removed
    // from the rebuilt list.
    if (changed) {
      const QString derived = canonicalText(valueAt(loadedRecord, singleKey));
      Value kept = Value::array();
      for (Value& entry : list) {
        if (canonicalUrlOf(entry) != derived) kept.push_back(std::move(entry));
      }
      list = std::move(kept);
    }
    return list;
  };
  Value watch = links(watchText, "watchLinks", "streamUrl");
  Value download = links(downloadText, "downloadLinks", "downloadUrl");

  Value result = Value::object();
  result["telegramUrl"] = post.toStdString();
  // These are read before the lists are moved into the result; each single field mirrors the first
  // entry, or "" when its list is empty.
  const Value firstWatch = watch.empty() ? Value("") : watch.front()["url"];
  const Value firstDownload = download.empty() ? Value("") : download.front()["url"];
  result["watchLinks"] = std::move(watch);
  result["downloadLinks"] = std::move(download);
  result["streamUrl"] = firstWatch;
  result["downloadUrl"] = firstDownload;
  return result;
}

// Builds one link list of an episode. Stored entries are first turned into maps: strings get
// "Server n" labels, and an empty list falls back to the single field and then to "url". An entry
// is kept while its URL is still a source, or is the single field's URL while the post is kept.
// Then each source that is neither among the stored sources nor already listed is appended.
Value mergeEpisodeLinks(const EpisodeLinkMerge& merge, std::string_view listKey, std::string_view singleKey) {
  const Value& base = merge.base;
  Value entries = Value::array();
  const Value& list = valueAt(base, listKey);
  if (list.is_array()) {
    for (const Value& element : list) {
      if (element.is_object()) {
        entries.push_back(element);
      } else if (element.is_string()) {
        const QString url = textForm(element).trimmed();
        if (!url.isEmpty()) entries.push_back(linkEntry(serverLabel(static_cast<qsizetype>(entries.size()) + 1), url));
      }
    }
  }
  if (entries.empty()) {
    QString single = textForm(valueAt(base, singleKey)).trimmed();
    if (single.isEmpty()) single = textForm(valueAt(base, "url")).trimmed();
    if (!single.isEmpty()) entries.push_back(linkEntry(serverLabel(1), single));
  }

  const QString derived = canonicalText(valueAt(base, singleKey));
  Value result = Value::array();
  for (Value& entry : entries) {
    const QString url = canonicalUrlOf(entry);
    // For example, stored entries x and y with the sources now [y, z] keep only y; z is appended
    // as Server 2 unless z was already a stored source of the episode.
    if (merge.sources.contains(url) || (merge.kept && url == derived)) result.push_back(std::move(entry));
  }
  for (const QString& source : merge.sources) {
    if (merge.baseSources.contains(source) || urlNamedIn(result, source)) continue;
    result.push_back(linkEntry(serverLabel(static_cast<qsizetype>(result.size()) + 1), source));
  }

  // For a new episode, the list is passed through buildServerLinks in source order, which keeps
  // the labels just given.
  if (base.empty()) return buildServerLinks(merge.sources.join(u'\n'), result);
  return result;
}

Value mergeEpisodes(const QString& draftText, const PostLinkPredicate& isPostLink, const Value& storedEpisodesValue,
                    qsizetype* leftOut) {
  // leftOut counts rows dropped for having no source and no stored match; a null leftOut is
  // allowed.
  if (leftOut) *leftOut = 0;
  std::vector<StoredEpisode> stored;
  // Stored episodes are indexed among object elements only, the same counting that originalIndex
  // uses in the draft.
  for (Value& map : toMapList(storedEpisodesValue)) {
    StoredEpisode episode;
    episode.sources = episodeSourceLinks(map);
    episode.season = readSeasonNumber(valueAt(map, "seasonNumber"));
    episode.map = std::move(map);
    stored.push_back(std::move(episode));
  }
  const ParsedEpisodeDraft draft = parseEpisodeDraft(draftText);

  QHash<qint64, qint64> perSeason;
  Value output = Value::array();
  for (const EpisodeDraft& row : draft.rows) {
    // A season below 1 counts as season 1, both for numbering and for matching.
    const qint64 season = std::max<qint64>(row.seasonNumber, 1);
    QStringList sources;
    for (const QString& source : row.sources) {
      // Sources are reduced to distinct, non-empty canonical forms before they are compared with
      // the stored ones.
      const QString canonical = canonicalTelegramLink(source);
      if (!canonical.isEmpty() && !sources.contains(canonical)) sources.append(canonical);
    }

    std::optional<size_t> match;
    // An original index that is out of range or already claimed gives no match, so a duplicated
    // index matches only its first row.
    if (row.originalIndex && *row.originalIndex < static_cast<qint64>(stored.size()) &&
        !stored[static_cast<size_t>(*row.originalIndex)].taken)
      match = static_cast<size_t>(*row.originalIndex);
    if (sources.isEmpty() && !match) {
      if (leftOut) ++*leftOut;
      continue;
    }

    // Only kept rows are numbered, per season, so a dropped row uses no number.
    const qint64 n = ++perSeason[season];
    QString label = row.label.trimmed();
    if (label.isEmpty()) label = QStringLiteral("Episode ") + QString::number(n);

    // A line-form row is matched to the untaken stored episode of the same season that shares the
    // most sources (the first one on a tie), then to one with the same label, and then, when the
    // draft and storage have equally many rows, to the one at this output position.
    if (!draft.structured && !match) {
      qsizetype mostShared = 0;
      for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].taken || stored[i].season != season) continue;
        const qsizetype shared = std::count_if(stored[i].sources.begin(), stored[i].sources.end(),
                                               [&](const QString& source) { return sources.contains(source); });
        if (shared > mostShared) {
          mostShared = shared;
          match = i;
        }
      }
      for (size_t i = 0; !match && i < stored.size(); ++i) {
        if (!stored[i].taken && stored[i].season == season && isStoredText(valueAt(stored[i].map, "label"), label))
          match = i;
      }
      if (!match && static_cast<size_t>(draft.rows.size()) == stored.size()) {
        const size_t position = output.size();
        // For example, with three stored episodes and three lines, a second kept line that shares
        // no source or label takes stored[1], if it is untaken and of the same season.
        if (position < stored.size() && !stored[position].taken && stored[position].season == season) match = position;
      }
    }

    static const QStringList noSources;
    const Value& base = match ? stored[*match].map : emptyMap();
    const QStringList& baseSources = match ? stored[*match].sources : noSources;
    if (match) stored[*match].taken = true;

    // The copy keeps every stored field that is not rewritten below.
    Value episode = base;
    episode["label"] = label.toStdString();
    episode["seasonNumber"] = season;
    // The sources are compared as sets of distinct canonical URLs, so reordering alone leaves the
    // links and the post untouched.
    const bool unchanged =
        sources.size() == baseSources.size() &&
        std::all_of(sources.begin(), sources.end(), [&](const QString& source) { return baseSources.contains(source); });
    if (!unchanged) {
      // The first source that isPostLink accepts becomes the episode's post.
      const auto post = std::find_if(sources.begin(), sources.end(), isPostLink);
      const QString newPost = post == sources.end() ? QString() : *post;
      const QString oldPost = canonicalText(valueAt(base, "telegramUrl"));
      // kept means the post is the same as the stored one, so the single field's URL that goes
      // with it may stay in the lists.
      const bool kept = !newPost.isEmpty() && newPost == oldPost;
      const EpisodeLinkMerge merge{base, sources, baseSources, kept};
      episode["telegramUrl"] = newPost.toStdString();
      episode["watchLinks"] = mergeEpisodeLinks(merge, "watchLinks", "streamUrl");
      episode["downloadLinks"] = mergeEpisodeLinks(merge, "downloadLinks", "downloadUrl");
      // When the post is replaced, added or removed, the stored chat, message and single URL
      // fields are erased.
      if (newPost != oldPost) {
        // The post was replaced, added or removed: what came from the old post goes.
        for (const char* key : {"telegramChat", "telegramMessageId", "streamUrl", "downloadUrl", "url"}) episode.erase(key);
      } else if (newPost.isEmpty()) {
        // With no post before or after, a single field whose canonical URL is no longer a source
        // is erased.
        for (const char* key : {"streamUrl", "downloadUrl", "url"}) {
          if (episode.contains(key) && !sources.contains(canonicalText(episode[key]))) episode.erase(key);
        }
      }
    }
    output.push_back(std::move(episode));
  }
  return output;
}

// With no loaded record, the stored value is null, so every row is merged as new.
Value mergeEditorEpisodes(const StudioConsoleState& state, const QString& draftText, qsizetype* leftOut) {
  static const Value none;
  const Value& stored = state.loadedMediaRecord ? valueAt(*state.loadedMediaRecord, "episodes") : none;
  return mergeEpisodes(draftText, isTelegramPostLink, stored, leftOut);
}

}  // namespace velmora
