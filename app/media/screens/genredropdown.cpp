/*
 * Wraps a DropDownBox that lists genre entries and never keeps a selection: choosing an entry
 * resets the combo to its placeholder and passes the text to a callback. setOptions rebuilds the
 * items only when the deduplicated list differs. It tags each item with a font and a line height,
 * which the delegate turns into row height.
 */
#include "genredropdown.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

#include "dropdownbox.h"
#include "editorparts.h"
#include "genreoptions.h"
#include "studiotheme.h"

namespace velmora {

namespace {

constexpr double kMyanmarLineHeight = 1.55;

// Rows as tall as their entry's line height asks, the text centred in them.
class GenreEntryDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const double lineHeight = index.data(GenreDropdown::kLineHeightRole).toDouble();
    const QFont font = index.data(Qt::FontRole).value<QFont>();
    // For example, a font height of 20 with line height 1.55 gives ceil(31) + 12 = 43, and with
    // 1.0 it gives 32. A missing role reads as 0 and falls back to 1.0, and the base hint is never
    // shrunk.
    const int wanted = qCeil(QFontMetricsF(font).height() * (lineHeight > 0 ? lineHeight : 1.0)) + 12;
    size.setHeight(qMax(size.height(), wanted));
    return size;
  }
};

}  // namespace

GenreDropdown::GenreDropdown(QStringList options, std::function<void(const QString&)> onChoose, QWidget* parent)
    : QWidget(parent), m_onChoose(std::move(onChoose)) {
  setObjectName(QStringLiteral("genreDropdown"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(buildFieldLabel(QStringLiteral("Add genre"), this));

  m_combo = new DropDownBox(this);
  m_combo->setObjectName(QStringLiteral("genreDropdownCombo"));
  m_combo->setAccessibleName(QStringLiteral("Add genre"));
  m_combo->setPlaceholderText(QStringLiteral("Choose genre"));
  m_combo->setView(new QListView(m_combo));
  m_combo->setItemDelegate(new GenreEntryDelegate(m_combo));
  m_combo->setMaxVisibleItems(12);
  m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_combo->setMinimumContentsLength(12);
  m_combo->setCursor(Qt::PointingHandCursor);
  connect(m_combo, &QComboBox::activated, this, [this](int index) {
    // The text is copied before the reset and the callback, so it stays valid whatever the
    // callback does to the items. Resetting to -1 brings back the placeholder.
    const QString text = m_combo->itemText(index);
    m_combo->setCurrentIndex(-1);
    if (m_onChoose) m_onChoose(text);
  });
  column->addWidget(m_combo);
  setOptions(options);
}

void GenreDropdown::setOptions(const QStringList& options) {
  const QStringList wanted = genreDropdownEntries(options);
  // When the entries are unchanged, the current items stay untouched and only the enabled state is
  // refreshed. An empty list disables the combo.
  if (wanted == entries()) {
    m_combo->setEnabled(!wanted.isEmpty());
    return;
  }
  m_combo->clear();
  for (const QString& entry : wanted) {
    m_combo->addItem(entry);
    const int row = m_combo->count() - 1;
    const bool myanmar = containsMyanmarScript(entry);
    m_combo->setItemData(row, studioFont(14), Qt::FontRole);
    m_combo->setItemData(row, myanmar ? kMyanmarLineHeight : 1.0, kLineHeightRole);
  }
  // Adding to an empty combo can make the first item current; -1 restores the placeholder.
  m_combo->setCurrentIndex(-1);
  m_combo->setEnabled(!wanted.isEmpty());
}

QStringList GenreDropdown::entries() const {
  QStringList texts;
  for (int i = 0; i < m_combo->count(); ++i) texts.append(m_combo->itemText(i));
  return texts;
}

}  // namespace velmora
