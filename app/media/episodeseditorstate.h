#pragma once
// The state of the episodes editor: the series' episodes as editable rows
// (a title and a links field each), one season shown at a time, over the
// form's episode draft text (a console-state field). Every change made here
// writes the whole list back into the draft text in its structured form; a
// change of the draft text made elsewhere (opening another series, a reset)
// builds the rows anew.

#include <memory>
#include <optional>
#include <vector>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include "episodedraft.h"

namespace velmora {

}  // namespace velmora
#include "core/textfield.h"
namespace velmora {

// One episode being edited; its two text fields are its own.
struct EpisodeRow {
  std::unique_ptr<TextField> titleController;  // "Episode title"
  std::unique_ptr<TextField> linksController;  // "Episode links", one source link per line
  qint64 seasonNumber = 1;
  // The originalIndex of the draft row it was read from; none for a row made here.
  std::optional<qint64> originalIndex;

  EpisodeRow();
  ~EpisodeRow();
};

using EpisodeRowPtr = std::unique_ptr<EpisodeRow>;

// One row per draft row of `text`: its label as title, its sources joined by
// "\n" as links, season and originalIndex copied. Throws the draft's FormatError.
std::vector<EpisodeRowPtr> rowsFromDraft(const QString& text);

// A row titled "Episode <n>" with no links, in `season`, without originalIndex.
EpisodeRowPtr newEpisodeRow(qint64 n, qint64 season = 1);

// What the rows are written as: per row, its links split at every run of line
// breaks, trimmed, empty pieces dropped; its title trimmed, or "Episode <c>"
// when that is empty, c being the row's place among the rows of its season
// (counted in list order, from 1 in each season).
QList<EpisodeDraft> episodeDraftsOf(const std::vector<EpisodeRowPtr>& rows);

class EpisodesEditorState final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(EpisodesEditorState)

public:
  // Reads the rows from `episodesText` (one "Episode 1" row in season 1 when
  // there are none), selects the lowest season and starts listening. Nothing
  // is written at start.
  explicit EpisodesEditorState(TextField* episodesText, QObject* owner = nullptr);
  ~EpisodesEditorState() override;

  const std::vector<EpisodeRowPtr>& rows() const { return m_rows; }
  qint64 selectedSeason() const { return m_selectedSeason; }
  bool writingToParent() const { return m_writingToParent; }
  // The distinct seasons of the rows, ascending.
  QList<qint64> seasonNumbers() const;
  // The rows of the selected season, in list order.
  QList<EpisodeRow*> rowsOfSelectedSeason() const;
  // Whether "Remove episode" is offered: more than one row in all.
  bool canRemoveEpisode() const { return m_rows.size() > 1; }

  // Shows the rows of season `n` (a season that has no rows is ignored);
  // writes nothing.
  void selectSeason(qint64 n);
  // Selects the highest season plus 1 and appends its row "Episode 1".
  void addSeason();
  // Adds "Episode <n+1>" to the selected season (n its rows so far), right
  // after that season's last row.
  void addEpisode();
  // Removes `row` unless it is the only one; selects the lowest season when
  // its season is gone.
  void removeEpisode(EpisodeRow* row);

  // Encodes the rows into the draft text.
  void writeEpisodesToParent();

Q_SIGNALS:
  // Rows were added, removed or read anew, or another season was selected.
  void rowsChanged();

private:
  void adopt(EpisodeRow* row);
  void readRows(const QString& text);
  void onParentTextChanged();
  void keepSelectionValid();

  QPointer<TextField> m_episodesText;
  std::vector<EpisodeRowPtr> m_rows;
  qint64 m_selectedSeason = 1;
  bool m_writingToParent = false;
};

}  // namespace velmora
