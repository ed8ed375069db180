/*
 * Shows the genre drop-down above chips for the selected genres, or a placeholder label when none
 * is selected. Adding and removing are only reported through the onAdd and onRemove callbacks; the
 * shown selection changes only when setSelected gets a new list. Options come from
 * genreChooserOptions over m_stored, which a live query fills on each snapshot and clears on
 * error, and each change runs update.
 */
#include "genrechooser.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "core/homesectioncollection.h"
#include "cloud/database.h"
#include "colorscheme.h"
#include "genredropdown.h"
#include "genreoptions.h"
#include "materialicons.h"
#include "plaintooltip.h"
#include "studiotheme.h"
#include "wraplayout.h"

namespace velmora {

GenreChooser::GenreChooser(cloud::DocumentDatabase* database, QStringList selected,
                           std::function<void(const QString&)> onAdd, std::function<void(const QString&)> onRemove,
                           QWidget* parent)
    : QWidget(parent), m_onAdd(std::move(onAdd)), m_onRemove(std::move(onRemove)), m_selected(std::move(selected)) {
  setObjectName(QStringLiteral("genreChooser"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // Built while m_stored is still empty, so it first offers the default genre names less the
  // selected ones.
  m_dropdown = new GenreDropdown(options(), [this](const QString& text) {
    if (m_onAdd) m_onAdd(text);
  }, this);
  column->addWidget(m_dropdown);

  m_chips = new QWidget(this);
  m_chips->setObjectName(QStringLiteral("genreChips"));
  m_chipLayout = new WrapLayout(m_chips, 8);
  column->addWidget(m_chips);
  m_none = new QLabel(QStringLiteral("No genre selected."), this);
  m_none->setObjectName(QStringLiteral("noGenreSelected"));
  m_none->setTextFormat(Qt::PlainText);
  m_none->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(studio_colors::mutedText).name()));
  column->addWidget(m_none);

  // With no database there is no subscription and m_stored stays empty, so the default names are
  // always offered.
  if (database) {
    m_subscription = database->listenQuery(
        cloud::Query(QString::fromLatin1(kGenreSectionsCollection)).orderBy(QStringLiteral("order")), this,
        [this](const cloud::QuerySnapshot& snapshot) {
          m_stored = genreSectionOptions(snapshot.docs);
          update();
        },
        [this](const cloud::CloudError&) {
          // Resetting instead of keeping the last snapshot makes options() fall back to the
          // default names.
          m_stored.reset();
          update();
        });
  }
  rebuildChips();
  update();
}

GenreChooser::~GenreChooser() = default;

// For example, stored Action, Drama, Comedy with Drama selected gives Action, Comedy. An empty
// stored list also falls back to the defaults.
QStringList GenreChooser::options() const { return genreChooserOptions(m_stored, m_selected); }

QStringList GenreChooser::chipTexts() const { return m_chipTexts; }

void GenreChooser::setSelected(const QStringList& selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  rebuildChips();
  update();
}

void GenreChooser::update() {
  m_dropdown->setOptions(options());
  m_chips->setVisible(!m_selected.isEmpty());
  m_none->setVisible(m_selected.isEmpty());
}

void GenreChooser::rebuildChips() {
  // m_chipTexts records what the chips show, so an unchanged selection keeps the existing chips.
  // In the constructor, an empty selection returns here without building any chips.
  if (m_chipTexts == m_selected) return;
  while (QLayoutItem* item = m_chipLayout->takeAt(0)) {
    // deleteLater defers destruction to the event loop, so a chip is not destroyed while the click
    // of its own remove button is still being handled. delete item frees only the layout item.
    if (QWidget* chip = item->widget()) chip->deleteLater();
    delete item;
  }
  m_chipTexts = m_selected;
  const QColor onChip = QColor::fromRgba(kStudioColorScheme.onSecondaryContainer);
  for (const QString& genre : std::as_const(m_selected)) {
    auto* chip = new QFrame(m_chips);
    chip->setObjectName(QStringLiteral("genreChip"));
    chip->setStyleSheet(QStringLiteral("QFrame#genreChip { background: %1; border: 1px solid %2; border-radius: 16px; }")
                            .arg(QColor::fromRgba(kStudioColorScheme.secondaryContainer).name(),
                                 QColor::fromRgba(studio_colors::panelBorder).name()));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 2, 4, 2);
    row->setSpacing(2);
    auto* text = new QLabel(genre, chip);
    text->setTextFormat(Qt::PlainText);
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(onChip.name()));
    row->addWidget(text);
    auto* remove = new QToolButton(chip);
    remove->setObjectName(QStringLiteral("genreChipRemove"));
    remove->setToolTip(plainToolTip(QStringLiteral("Remove %1").arg(genre)));
    remove->setAccessibleName(QStringLiteral("Remove %1").arg(genre));
    remove->setIcon(materialIcon(QStringLiteral("close"), onChip, 16));
    remove->setIconSize(QSize(16, 16));
    remove->setStyleSheet(QStringLiteral("QToolButton { padding: 4px; border-radius: 12px; }"));
    remove->setCursor(Qt::PointingHandCursor);
    // genre is captured by value, so each chip reports its own text.
    connect(remove, &QToolButton::clicked, this, [this, genre] {
      if (m_onRemove) m_onRemove(genre);
    });
    row->addWidget(remove);
    m_chipLayout->addWidget(chip);
  }
}

}  // namespace velmora
