/*
 * A widget that shows one row for each link field of a VideoLinksEditorState, under a heading and
 * above an add button. The state owns the fields. The widget listens to linkFieldsChanged and runs
 * syncRows, which keeps the rows whose field survives, drops the rest, builds rows for new fields,
 * then reorders and renumbers them all. Each row binds its input to its field and asks the state
 * to remove that field. The add button asks the state for a new empty field.
 */
#include "videolinkseditor.h"

#include <algorithm>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "colorscheme.h"
#include "editorparts.h"
#include "growingtextedit.h"
#include "materialicons.h"
#include "studiotheme.h"
#include "textbinding.h"
#include "textfield.h"
#include "videolinkseditorstate.h"

namespace velmora {

VideoLinksEditor::VideoLinksEditor(QString key, TextField* parentField, QString heading, QString itemLabel,
                                   QString addLabel, QWidget* parent)
    : QWidget(parent), m_itemLabel(std::move(itemLabel)),
      m_state(std::make_unique<VideoLinksEditorState>(parentField)) {
  setObjectName(key);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* title = new QLabel(heading, this);
  title->setObjectName(QStringLiteral("videoLinksHeading"));
  title->setTextFormat(Qt::PlainText);
  title->setFont(studioFont(14, QFont::Bold));
  column->addWidget(title);
  m_rowsLayout = new QVBoxLayout;
  m_rowsLayout->setSpacing(8);
  column->addLayout(m_rowsLayout);
  m_add = new QPushButton(addLabel, this);
  m_add->setObjectName(QStringLiteral("videoLinksAdd"));
  m_add->setProperty("variant", QStringLiteral("text"));
  m_add->setIcon(materialIcon(QStringLiteral("add"), QColor::fromRgba(kStudioColorScheme.primary), 18));
  m_add->setCursor(Qt::PointingHandCursor);
  // Adding goes through the state only; the new row appears when linkFieldsChanged reaches
  // syncRows.
  connect(m_add, &QPushButton::clicked, this, [this] { m_state->addLinkField(); });
  column->addWidget(m_add, 0, Qt::AlignLeft);

  connect(m_state.get(), &VideoLinksEditorState::linkFieldsChanged, this, &VideoLinksEditor::syncRows);
  // Needed because the state built its first fields and emitted linkFieldsChanged in its own
  // constructor, before this connection existed.
  syncRows();
}

VideoLinksEditor::~VideoLinksEditor() {
  // The rows go first: they are bound to the state's link fields.
  for (const Row& row : std::as_const(m_rows)) delete row.card;
  m_rows.clear();
}

void VideoLinksEditor::setParentField(TextField* parentField) { m_state->setParentField(parentField); }

QWidget* VideoLinksEditor::buildRow(TextField* field) {
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("videoLinkRow"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // The caption starts empty; syncRows writes "<itemLabel> <n>" once the row's position is known.
  QLabel* caption = buildFieldLabel(QString(), card);
  caption->setObjectName(QStringLiteral("videoLinkLabel"));
  column->addWidget(caption);
  auto* line = new QHBoxLayout;
  line->setSpacing(6);
  auto* input = new GrowingTextEdit(1, 3, card);
  input->setObjectName(QStringLiteral("videoLinkInput"));
  input->setPlaceholderText(QStringLiteral("Telegram post or direct video URL"));
  bindPlainTextEdit(input, field);
  line->addWidget(input, 1);
  QToolButton* remove = buildRemoveButton(QStringLiteral("videoLinkRemove"), card);
  // A guarded pointer, so a click after the field has been destroyed does nothing instead of
  // passing a dangling pointer to removeLinkField.
  QPointer<TextField> target(field);
  connect(remove, &QToolButton::clicked, this, [this, target] {
    if (target) m_state->removeLinkField(target);
  });
  line->addWidget(remove, 0, Qt::AlignTop);
  column->addLayout(line);
  return card;
}

void VideoLinksEditor::syncRows() {
  const QList<TextField*> fields = m_state->linkFields();
  // Rows whose field is gone go; the others stay as they are (caret included).
  QList<Row> kept;
  for (const Row& row : std::as_const(m_rows)) {
    // A row whose field the state has already destroyed has a null QPointer and is dropped as
    // well. Example: rows for fields A, B, C and the state now reports A, C. B's row is hidden and
    // deleted later, while A and C keep their widgets.
    if (row.field && fields.contains(row.field.data())) {
      kept.append(row);
    } else if (row.card) {
      // Later: the row's own remove button may be the one that is emitting.
      m_rowsLayout->removeWidget(row.card);
      row.card->hide();
      row.card->deleteLater();
    }
  }
  QList<Row> ordered;
  for (TextField* field : fields) {
    auto it = std::find_if(kept.begin(), kept.end(), [field](const Row& row) { return row.field == field; });
    // Walks the fields in the state's order and reuses the kept row or builds a new one. m_rows
    // then matches linkFields one to one.
    ordered.append(it != kept.end() ? *it : Row{buildRow(field), field});
  }
  m_rows = ordered;
  const QString lowerLabel = m_itemLabel.toLower();
  for (int i = 0; i < m_rows.size(); ++i) {
    QWidget* card = m_rows.at(i).card;
    // Removing the card and inserting it again at i puts it at the layout position that matches
    // its number. A newly built card is not yet in the layout, so the removal does nothing for it.
    m_rowsLayout->removeWidget(card);
    m_rowsLayout->insertWidget(i, card);
    // Example: with itemLabel "Link", the second row reads "Link 2" and its remove button "Remove
    // link 2".
    card->findChild<QLabel*>(QStringLiteral("videoLinkLabel"))->setText(QStringLiteral("%1 %2").arg(m_itemLabel).arg(i + 1));
    auto* remove = card->findChild<QToolButton*>(QStringLiteral("videoLinkRemove"));
    remove->setToolTip(QStringLiteral("Remove %1 %2").arg(lowerLabel).arg(i + 1));
    remove->setAccessibleName(remove->toolTip());
    auto* input = card->findChild<QWidget*>(QStringLiteral("videoLinkInput"));
    input->setAccessibleName(QStringLiteral("%1 %2").arg(m_itemLabel).arg(i + 1));
    card->show();
  }
}

QList<QWidget*> VideoLinksEditor::linkInputs() const {
  QList<QWidget*> inputs;
  // The inputs are found by object name in m_rows order, so index n holds the input of row n + 1.
  for (const Row& row : m_rows) inputs.append(row.card->findChild<QWidget*>(QStringLiteral("videoLinkInput")));
  return inputs;
}

QList<QWidget*> VideoLinksEditor::removeButtons() const {
  QList<QWidget*> buttons;
  for (const Row& row : m_rows) buttons.append(row.card->findChild<QWidget*>(QStringLiteral("videoLinkRemove")));
  return buttons;
}

}  // namespace velmora
