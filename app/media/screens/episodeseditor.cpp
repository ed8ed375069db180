/*
 * Edits seasons and episodes through an EpisodesEditorState built over the given text field. The
 * editor shows a season combo, add-season and add-episode buttons, and one card per episode row of
 * the selected season. User actions go straight to the state, and each rowsChanged signal runs
 * sync. sync rebuilds the combo only when the season list differs, and it keeps the existing card
 * of each row that is still shown. Cards are built only for new rows, and the others are deleted
 * later.
 */
#include "episodeseditor.h"

#include <algorithm>

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "colorscheme.h"
#include "dropdownbox.h"
#include "editorparts.h"
#include "episodeseditorstate.h"
#include "growingtextedit.h"
#include "materialicons.h"
#include "studiotheme.h"
#include "textbinding.h"
#include "textfield.h"
#include "wraplayout.h"

namespace velmora {

EpisodesEditor::EpisodesEditor(TextField* episodesText, QWidget* parent)
    : QFrame(parent), m_state(std::make_unique<EpisodesEditorState>(episodesText)) {
  setObjectName(QString::fromLatin1(kKey));
  // The frame rule is scoped by object name, so it borders only this editor and not child frames.
  // The card and badge rules sit here as well, so cards that buildCard makes later pick them up as
  // descendants.
  setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 16px; }"
                               "QFrame#episodeCard { background: rgb(11, 18, 32); border: 1px solid %2; border-radius: 14px; }"
                               "QLabel#episodeBadge { background: %3; color: %4; border-radius: 8px; }")
                    .arg(QString::fromLatin1(kKey), QColor::fromRgba(studio_colors::panelBorder).name(),
                         QColor::fromRgba(studio_colors::tileIconFill).name(),
                         QColor::fromRgba(studio_colors::accent).name()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  auto* icon = new QLabel(this);
  icon->setPixmap(materialIcon(QStringLiteral("layers"), QColor::fromRgba(studio_colors::accent), 20).pixmap(20, 20));
  heading->addWidget(icon);
  auto* title = new QLabel(QStringLiteral("Seasons & episodes"), this);
  title->setObjectName(QStringLiteral("episodesHeading"));
  title->setTextFormat(Qt::PlainText);
  title->setFont(studioFont(15, QFont::Bold));
  heading->addWidget(title, 1);
  column->addLayout(heading);

  auto* help = new QLabel(
      QStringLiteral("Select a season to add or edit its episodes. Episode numbering starts again in each season."), this);
  help->setObjectName(QStringLiteral("episodesHelp"));
  help->setTextFormat(Qt::PlainText);
  help->setWordWrap(true);
  help->setFont(studioFont(12));
  help->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(studio_colors::mutedText).name()));
  column->addWidget(help);

  auto* controls = new QWidget(this);
  auto* controlsLayout = new WrapLayout(controls, 8);
  m_seasons = new DropDownBox(controls);
  m_seasons->setObjectName(QStringLiteral("episode-season-selector"));
  m_seasons->setAccessibleName(QStringLiteral("Season"));
  m_seasons->setMinimumWidth(140);
  m_seasons->setCursor(Qt::PointingHandCursor);
  // activated fires only on a user choice, so the setCurrentIndex call in sync does not feed back
  // into selectSeason. Entries without valid data are ignored.
  connect(m_seasons, &QComboBox::activated, this, [this](int index) {
    const QVariant season = m_seasons->itemData(index);
    if (season.isValid()) m_state->selectSeason(season.toLongLong());
  });
  controlsLayout->addWidget(m_seasons);
  m_addSeason = new QPushButton(QStringLiteral("Add season"), controls);
  m_addSeason->setObjectName(QStringLiteral("addSeason"));
  m_addSeason->setProperty("variant", QStringLiteral("outlined"));
  m_addSeason->setIcon(materialIcon(QStringLiteral("playlist_add"), QColor::fromRgba(kStudioColorScheme.primary), 18));
  m_addSeason->setCursor(Qt::PointingHandCursor);
  connect(m_addSeason, &QPushButton::clicked, this, [this] { m_state->addSeason(); });
  controlsLayout->addWidget(m_addSeason);
  m_addEpisode = new QPushButton(QStringLiteral("Add episode"), controls);
  m_addEpisode->setObjectName(QStringLiteral("addEpisode"));
  m_addEpisode->setProperty("variant", QStringLiteral("tonal"));
  m_addEpisode->setIcon(materialIcon(QStringLiteral("add"), QColor::fromRgba(kStudioColorScheme.onSecondaryContainer), 18));
  m_addEpisode->setCursor(Qt::PointingHandCursor);
  connect(m_addEpisode, &QPushButton::clicked, this, [this] { m_state->addEpisode(); });
  controlsLayout->addWidget(m_addEpisode);
  column->addWidget(controls);

  m_cardsLayout = new QVBoxLayout;
  m_cardsLayout->setSpacing(10);
  column->addLayout(m_cardsLayout);

  // Connected before the first sync, which then runs once so the combo and cards match the state
  // as it was constructed.
  connect(m_state.get(), &EpisodesEditorState::rowsChanged, this, &EpisodesEditor::sync);
  sync();
}

// Cards are deleted here while m_state still exists, because a member is destroyed before the
// QFrame base would delete its child widgets. A null QPointer makes the delete do nothing.
EpisodesEditor::~EpisodesEditor() {
  for (const Card& card : std::as_const(m_cards)) delete card.widget;
  m_cards.clear();
}

QList<QWidget*> EpisodesEditor::cards() const {
  QList<QWidget*> widgets;
  for (const Card& card : m_cards) widgets.append(card.widget);
  return widgets;
}

QWidget* EpisodesEditor::buildCard(EpisodeRow* row) {
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("episodeCard"));
  auto* grid = new QHBoxLayout(card);
  grid->setContentsMargins(12, 12, 8, 12);
  grid->setSpacing(10);
  auto* badge = new QLabel(card);
  badge->setObjectName(QStringLiteral("episodeBadge"));
  badge->setFixedSize(32, 32);
  badge->setAlignment(Qt::AlignCenter);
  badge->setFont(studioFont(14, QFont::Bold));
  grid->addWidget(badge, 0, Qt::AlignTop);

  auto* fields = new QVBoxLayout;
  fields->setSpacing(4);
  fields->addWidget(buildFieldLabel(QStringLiteral("Episode title"), card));
  auto* title = new QLineEdit(card);
  title->setObjectName(QStringLiteral("episodeTitle"));
  title->setAccessibleName(QStringLiteral("Episode title"));
  bindLineEdit(title, row->titleController.get());
  fields->addWidget(title);
  fields->addSpacing(6);
  fields->addWidget(buildFieldLabel(QStringLiteral("Episode links"), card));
  auto* links = new GrowingTextEdit(1, 3, card);
  links->setObjectName(QStringLiteral("episodeLinks"));
  links->setAccessibleName(QStringLiteral("Episode links"));
  links->setPlaceholderText(QStringLiteral("One Telegram/direct link per line"));
  bindPlainTextEdit(links, row->linksController.get());
  fields->addWidget(links);
  grid->addLayout(fields, 1);

  QToolButton* remove = buildRemoveButton(QStringLiteral("episodeRemove"), card);
  remove->setToolTip(QStringLiteral("Remove episode"));
  remove->setAccessibleName(QStringLiteral("Remove episode"));
  // The row is captured as a raw pointer, and a click only acts while this guard is non-null, that
  // is while the row's title controller still exists.
  QPointer<TextField> alive(row->titleController.get());
  connect(remove, &QToolButton::clicked, this, [this, row, alive] {
    if (alive) m_state->removeEpisode(row);
  });
  grid->addWidget(remove, 0, Qt::AlignTop);
  return card;
}

void EpisodesEditor::sync() {
  // The selector.
  const QList<qint64> seasons = m_state->seasonNumbers();
  QList<qint64> listed;
  for (int i = 0; i < m_seasons->count(); ++i) listed.append(m_seasons->itemData(i).toLongLong());
  // Comparing the data lists first leaves the combo untouched on edits that neither add nor remove
  // seasons.
  if (listed != seasons) {
    m_seasons->clear();
    for (qint64 season : seasons) m_seasons->addItem(QStringLiteral("Season %1").arg(season), QVariant::fromValue(season));
  }
  // indexOf gives -1 when the selected season is not listed, which leaves the combo with no
  // current item.
  m_seasons->setCurrentIndex(int(seasons.indexOf(m_state->selectedSeason())));

  // The cards of the selected season: rows still present keep their card.
  const QList<EpisodeRow*> shown = m_state->rowsOfSelectedSeason();
  QList<Card> kept;
  for (const Card& card : std::as_const(m_cards)) {
    // card.title is tested first, so card.row is only dereferenced while its title controller
    // exists. The equality also rejects a row that now holds a different controller from the one
    // the card was bound to.
    const bool alive = card.title && card.title == card.row->titleController.get();
    if (alive && shown.contains(card.row)) {
      kept.append(card);
    } else if (card.widget) {
      // Later: the card's own remove button may be the one that is emitting.
      m_cardsLayout->removeWidget(card.widget);
      // Hidden at once, because deleteLater only frees the widget after control returns to the
      // event loop.
      card.widget->hide();
      card.widget->deleteLater();
    }
  }
  QList<Card> ordered;
  // Rebuilds the list in the state's row order and reuses kept cards. For example, with cards for
  // A, C, D and shown rows A, B, C: D was dropped above, B gets a new card, and the result is A,
  // B, C.
  for (EpisodeRow* row : shown) {
    auto it = std::find_if(kept.begin(), kept.end(), [row](const Card& card) { return card.row == row; });
    ordered.append(it != kept.end() ? *it : Card{buildCard(row), row, row->titleController.get()});
  }
  m_cards = ordered;
  const bool removable = m_state->canRemoveEpisode();
  for (int i = 0; i < m_cards.size(); ++i) {
    QWidget* card = m_cards.at(i).widget;
    // Removing each widget and re-inserting it at i makes the layout order match m_cards, for both
    // reused and new cards.
    m_cardsLayout->removeWidget(card);
    m_cardsLayout->insertWidget(i, card);
    // Badges count from 1 within the selected season, so they are renumbered whenever a card is
    // removed or inserted.
    card->findChild<QLabel*>(QStringLiteral("episodeBadge"))->setText(QString::number(i + 1));
    card->findChild<QToolButton*>(QStringLiteral("episodeRemove"))->setEnabled(removable);
    card->show();
  }
}

}  // namespace velmora
