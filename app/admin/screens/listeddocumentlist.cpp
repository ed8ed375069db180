/*
 * Shows a live list of documents for a cloud query. Each snapshot from the subscription goes to
 * showSnapshot, which toggles the empty text and asks the KeyedWidgetList to reconcile rows by
 * document id. New ids are built by buildRow; kept ids are redrawn by updateRow only when their
 * data differs from the previous snapshot. m_documents keeps the latest snapshot's documents by
 * id; action buttons look them up when clicked, not when the row was built.
 */
#include "listeddocumentlist.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "cloudservices.h"
#include "elidinglabel.h"
#include "materialicons.h"
#include "studiotheme.h"

namespace velmora {

ListedDocumentList::ListedDocumentList(cloud::Query query, QString emptyText, RowSpec rows, QWidget* parent)
    : QWidget(parent),
      m_spec(std::move(rows)),
      m_emptyText(std::move(emptyText)),
      m_column(new QVBoxLayout(this)),
      m_rows(m_column, 1) {  // under the empty text
  setObjectName(QStringLiteral("listedDocumentList"));
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(4);
  m_empty = new QLabel(m_emptyText, this);
  m_empty->setObjectName(QStringLiteral("listedDocumentEmpty"));
  m_empty->setTextFormat(Qt::PlainText);
  m_empty->setWordWrap(true);
  m_empty->setStyleSheet(
      QStringLiteral("QLabel { color: %1; background: transparent; }").arg(QColor::fromRgba(studio_colors::mutedText).name()));
  m_column->addWidget(m_empty);

  // Without a database there is no subscription, and the empty text stays shown.
  if (cloud::DocumentDatabase* database = documentDatabase()) {
    m_subscription = database->listenQuery(
        query, this, [this](const cloud::QuerySnapshot& snapshot) { showSnapshot(snapshot); },
        [this](const cloud::CloudError&) { showFailure(); });
  }
}

// The subscription ends first, before the rows and documents its callbacks use are torn down.
ListedDocumentList::~ListedDocumentList() { m_subscription.reset(); }

bool ListedDocumentList::showsEmptyText() const { return !m_empty->isHidden(); }

void ListedDocumentList::showSnapshot(const cloud::QuerySnapshot& snapshot) {
  // The empty text shows only when the snapshot has no documents, and otherwise hides.
  m_empty->setHidden(!snapshot.docs.empty());
  QHash<QString, cloud::DocumentSnapshot> documents;
  QStringList ids;
  ids.reserve(qsizetype(snapshot.docs.size()));
  for (const cloud::DocumentSnapshot& document : snapshot.docs) {
    ids.append(document.id);
    documents.insert(document.id, document);
  }
  m_rows.reconcile(
      ids, [&](qsizetype i) { return buildRow(snapshot.docs[size_t(i)]); },
      [&](QWidget* row, qsizetype i) {
        const cloud::DocumentSnapshot& document = snapshot.docs[size_t(i)];
        const auto shown = m_documents.constFind(document.id);
        // Compared against m_documents, which still holds the previous snapshot: a document with
        // unchanged data keeps its row untouched.
        if (shown == m_documents.cend() || shown->data != document.data) updateRow(row, document);
      });
  // Replaced only after reconcile, because the update callback above needs the previous snapshot's
  // data.
  m_documents = std::move(documents);
}

void ListedDocumentList::showFailure() {
  // After a failure no row or document is left, so actions have nothing to act on until the next
  // snapshot.
  m_rows.clear();
  m_documents.clear();
  m_empty->show();
}

void ListedDocumentList::updateRow(QWidget* row, const cloud::DocumentSnapshot& document) {
  if (auto* title = row->findChild<ElidingLabel*>(QStringLiteral("listedDocumentTitle"))) {
    title->setText(m_spec.title ? m_spec.title(document) : QString());
  }
  if (auto* subtitle = row->findChild<ElidingLabel*>(QStringLiteral("listedDocumentSubtitle"))) {
    // subtitle is called unchecked: the subtitle label exists only when buildRow found
    // m_spec.subtitle set.
    subtitle->setText(m_spec.subtitle(document));
  }
}

QWidget* ListedDocumentList::buildRow(const cloud::DocumentSnapshot& document) {
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("listedDocumentRow"));
  // The document id is kept on the row widget as the "documentId" property.
  row->setProperty("documentId", document.id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(4, 6, 0, 6);
  line->setSpacing(14);

  auto* icon = new QLabel(row);
  icon->setObjectName(QStringLiteral("listedDocumentIcon"));
  icon->setPixmap(materialIcon(m_spec.glyph, QColor::fromRgba(studio_colors::accent), 24).pixmap(24, 24));
  icon->setFixedSize(24, 24);
  line->addWidget(icon, 0, Qt::AlignVCenter);

  // The text block is centred against the icon and the buttons.
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // The stretches above and below centre the one or two text lines vertically against the icon and
  // buttons.
  texts->addStretch(1);
  auto* title = new ElidingLabel(m_spec.title ? m_spec.title(document) : QString(), 1, row);
  title->setObjectName(QStringLiteral("listedDocumentTitle"));
  title->setFont(studioFont(15, QFont::DemiBold));
  texts->addWidget(title);
  if (m_spec.subtitle) {
    auto* subtitle = new ElidingLabel(m_spec.subtitle(document), 1, row);
    subtitle->setObjectName(QStringLiteral("listedDocumentSubtitle"));
    subtitle->setColor(QColor::fromRgba(studio_colors::mutedText));
    texts->addWidget(subtitle);
  }
  texts->addStretch(1);
  line->addLayout(texts, 1);

  for (const Action& action : m_spec.actions) {
    auto* button = new QToolButton(row);
    button->setObjectName(QStringLiteral("listedDocumentAction"));
    button->setToolTip(action.tooltip);
    button->setAccessibleName(action.tooltip);
    // The icon colour comes from the palette at build time and does not follow a later palette
    // change.
    button->setIcon(materialIcon(action.glyph, palette().color(QPalette::WindowText), 20));
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    // The action takes the document as the latest snapshot gave it.
    const auto run = action.run;
    connect(button, &QToolButton::clicked, this, [this, run, id = document.id] {
      const auto listed = m_documents.constFind(id);
      // A document that a later snapshot removed, or that a failure cleared, does nothing when
      // clicked.
      if (!run || listed == m_documents.cend()) return;
      const cloud::DocumentSnapshot document = *listed;  // the run may bring a new snapshot
      run(document);
    });
    line->addWidget(button, 0, Qt::AlignVCenter);
  }
  return row;
}

}  // namespace velmora
