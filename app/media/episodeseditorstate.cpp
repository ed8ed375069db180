/*
 * Turns the episode draft text into editable rows and back again. rowsFromDraft parses the draft
 * into rows that each own a title field and a links field, and EpisodesEditorState keeps those
 * rows, the selected season and a guarded pointer to the parent draft field. Typing in any row
 * field, or adding or removing a row, re-encodes every row into the parent text through
 * writeEpisodesToParent. A parent change that did not come from that write rebuilds all rows from
 * the new text, and m_writingToParent is what tells the two apart.
 */
#include "episodeseditorstate.h"

#include <algorithm>
#include <map>

#include <QtCore/QRegularExpression>

#include "core/errors.h"
#include "core/textfield.h"

namespace velmora {

// Both fields are created here, so adopt can always connect to them and the draft code can read
// them without null checks.
EpisodeRow::EpisodeRow() : titleController(std::make_unique<TextField>()), linksController(std::make_unique<TextField>()) {}

EpisodeRow::~EpisodeRow() = default;

std::vector<EpisodeRowPtr> rowsFromDraft(const QString& text) {
  std::vector<EpisodeRowPtr> rows;
  for (const EpisodeDraft& draft : episodeDraftRows(text)) {
    auto row = std::make_unique<EpisodeRow>();
    row->titleController->setText(draft.label);
    row->linksController->setText(draft.sources.join(QLatin1Char('\n')));
    row->seasonNumber = draft.seasonNumber;
    row->originalIndex = draft.originalIndex;
    rows.push_back(std::move(row));
  }
  return rows;
}

EpisodeRowPtr newEpisodeRow(qint64 n, qint64 season) {
  auto row = std::make_unique<EpisodeRow>();
  row->titleController->setText(QStringLiteral("Episode %1").arg(n));
  row->seasonNumber = season;
  return row;
}

QList<EpisodeDraft> episodeDraftsOf(const std::vector<EpisodeRowPtr>& rows) {
  // A run such as "\r\n" or "\n\n\n" counts as one break, so Windows line ends and blank lines
  // produce no extra pieces.
  static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
  std::map<qint64, qint64> placeInSeason;
  QList<EpisodeDraft> drafts;
  for (const EpisodeRowPtr& row : rows) {
    // Counts each season separately in list order. Rows in seasons 1, 1, 2, 1 get c = 1, 2, 1, 3,
    // and an untitled row becomes "Episode 3" whatever its originalIndex.
    const qint64 c = ++placeInSeason[row->seasonNumber];
    EpisodeDraft draft;
    for (const QString& piece : row->linksController->text().trimmed().split(lineBreaks)) {
      const QString source = piece.trimmed();
      if (!source.isEmpty()) draft.sources.append(source);
    }
    draft.label = row->titleController->text().trimmed();
    if (draft.label.isEmpty()) draft.label = QStringLiteral("Episode %1").arg(c);
    draft.seasonNumber = row->seasonNumber;
    draft.originalIndex = row->originalIndex;
    drafts.append(std::move(draft));
  }
  return drafts;
}

EpisodesEditorState::EpisodesEditorState(TextField* episodesText, QObject* owner)
    : QObject(owner), m_episodesText(episodesText) {
  readRows(m_episodesText ? m_episodesText->text() : QString());
  const QList<qint64> seasons = seasonNumbers();
  // readRows always leaves at least one row, so seasons is never empty here and first() is
  // defined. The same holds in keepSelectionValid and addSeason.
  m_selectedSeason = seasons.first();
  if (m_episodesText) {
    connect(m_episodesText, &TextField::textChanged, this, &EpisodesEditorState::onParentTextChanged);
  }
}

EpisodesEditorState::~EpisodesEditorState() = default;

void EpisodesEditorState::adopt(EpisodeRow* row) {
  // An edit in either field of any row rewrites the whole draft text. The connections end when the
  // row's fields are destroyed.
  connect(row->titleController.get(), &TextField::textChanged, this, &EpisodesEditorState::writeEpisodesToParent);
  connect(row->linksController.get(), &TextField::textChanged, this, &EpisodesEditorState::writeEpisodesToParent);
}

void EpisodesEditorState::readRows(const QString& text) {
  // Destroying the old rows also destroys their fields, which drops their connections before the
  // new rows are adopted.
  m_rows.clear();
  try {
    m_rows = rowsFromDraft(text);
  } catch (const FormatError&) {
    // No writer of the draft produces such a text; the editor then starts
    // from one new row, and the save road reports the draft's own error.
    m_rows.clear();
  }
  // An empty draft, or one that failed to parse, gives a single "Episode 1" row in season 1.
  if (m_rows.empty()) m_rows.push_back(newEpisodeRow(1));
  for (const EpisodeRowPtr& row : m_rows) adopt(row.get());
}

QList<qint64> EpisodesEditorState::seasonNumbers() const {
  QList<qint64> seasons;
  for (const EpisodeRowPtr& row : m_rows) {
    if (!seasons.contains(row->seasonNumber)) seasons.append(row->seasonNumber);
  }
  std::sort(seasons.begin(), seasons.end());
  return seasons;
}

QList<EpisodeRow*> EpisodesEditorState::rowsOfSelectedSeason() const {
  QList<EpisodeRow*> rows;
  for (const EpisodeRowPtr& row : m_rows) {
    if (row->seasonNumber == m_selectedSeason) rows.append(row.get());
  }
  return rows;
}

void EpisodesEditorState::keepSelectionValid() {
  const QList<qint64> seasons = seasonNumbers();
  if (!seasons.contains(m_selectedSeason)) m_selectedSeason = seasons.first();
}

void EpisodesEditorState::selectSeason(qint64 n) {
  // A selection change is not part of the draft, so nothing is written.
  if (n == m_selectedSeason || !seasonNumbers().contains(n)) return;
  m_selectedSeason = n;
  Q_EMIT rowsChanged();
}

void EpisodesEditorState::addSeason() {
  // The new season is the highest one plus 1, so seasons {1, 3} give 4.
  m_selectedSeason = seasonNumbers().last() + 1;
  m_rows.push_back(newEpisodeRow(1, m_selectedSeason));
  adopt(m_rows.back().get());
  Q_EMIT rowsChanged();
  writeEpisodesToParent();
}

void EpisodesEditorState::addEpisode() {
  const qint64 n = rowsOfSelectedSeason().size();
  auto insertAt = m_rows.begin();
  for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
    // Ends just past the selected season's last row. Rows [S1, S2, S1] with season 1 selected put
    // the new row at the end. The selected season always has rows, so insertAt never stays at
    // begin.
    if ((*it)->seasonNumber == m_selectedSeason) insertAt = it + 1;
  }
  auto inserted = m_rows.insert(insertAt, newEpisodeRow(n + 1, m_selectedSeason));
  adopt(inserted->get());
  Q_EMIT rowsChanged();
  writeEpisodesToParent();
}

void EpisodesEditorState::removeEpisode(EpisodeRow* row) {
  if (!canRemoveEpisode()) return;
  const auto it = std::find_if(m_rows.begin(), m_rows.end(), [row](const EpisodeRowPtr& r) { return r.get() == row; });
  if (it == m_rows.end()) return;
  // The removed row stays alive until rowsChanged has been emitted, so a row pointer that a
  // listener still holds during that signal does not dangle.
  EpisodeRowPtr removed = std::move(*it);
  m_rows.erase(it);
  keepSelectionValid();
  Q_EMIT rowsChanged();
  removed.reset();
  writeEpisodesToParent();
}

void EpisodesEditorState::writeEpisodesToParent() {
  if (!m_episodesText) return;
  // The guard clears the flag even when encoding or setText throws.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{m_writingToParent};
  m_writingToParent = true;
  // setText emits textChanged at once. The flag makes onParentTextChanged ignore this echo, so the
  // rows, including the one whose field triggered the write, are not rebuilt.
  m_episodesText->setText(encodeEpisodeDraft(episodeDraftsOf(m_rows)));
}

void EpisodesEditorState::onParentTextChanged() {
  if (m_writingToParent) return;
  readRows(m_episodesText ? m_episodesText->text() : QString());
  // The rebuilt rows may no longer contain the old selected season.
  keepSelectionValid();
  Q_EMIT rowsChanged();
}

}  // namespace velmora
