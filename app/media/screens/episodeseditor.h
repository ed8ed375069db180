#pragma once
// The seasons and episodes of a series: a season selector, "Add season",
// "Add episode" and one card per episode of the selected season (its place
// in the season, "Episode title", "Episode links", "Remove episode"), over
// the form's episode draft text. Cards are tied to their rows, so typing and
// adding keep the other cards (and their carets) as they are.

#include <memory>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace velmora {

struct EpisodeRow;
class EpisodesEditorState;
}  // namespace velmora
#include "core/textfield.h"
namespace velmora {

class EpisodesEditor final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(EpisodesEditor)

public:
  static constexpr const char* kKey = "media-episodes-editor";

  explicit EpisodesEditor(TextField* episodesText, QWidget* parent = nullptr);
  ~EpisodesEditor() override;

  EpisodesEditorState& state() const { return *m_state; }
  QComboBox* seasonSelector() const { return m_seasons; }
  QPushButton* addSeasonButton() const { return m_addSeason; }
  QPushButton* addEpisodeButton() const { return m_addEpisode; }
  // The cards shown, in order.
  QList<QWidget*> cards() const;

private:
  struct Card {
    QPointer<QWidget> widget;
    EpisodeRow* row = nullptr;
    QPointer<TextField> title;  // null once the row is gone
  };
  void sync();
  QWidget* buildCard(EpisodeRow* row);

  std::unique_ptr<EpisodesEditorState> m_state;
  QComboBox* m_seasons = nullptr;
  QPushButton* m_addSeason = nullptr;
  QPushButton* m_addEpisode = nullptr;
  QVBoxLayout* m_cardsLayout = nullptr;
  QList<Card> m_cards;
};

}  // namespace velmora
