/*
 * Builds the upload-totals card: a heading, a hint, and a holder whose single shown child is
 * swapped according to the service's load outcome. The service's changed signal drives rebuild,
 * which shows a failure row with Retry, a centred spinner, or the result view of per-moderator
 * lines. The result view is kept while it stays shown, and its lines are reconciled by document id
 * through a KeyedWidgetList. A line's header toggle records its id in m_expanded and rebuilds;
 * updateLine then matches the header to that set and lays out the four counts under expanded lines
 * only.
 */
#include "moderatoruploadspanel.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "daykey.h"
#include "elidinglabel.h"
#include "materialicons.h"
#include "plaintooltip.h"
#include "progressspinner.h"
#include "shownscreen.h"
#include "studiotheme.h"
#include "uploadstatrow.h"

namespace velmora {

namespace {

// Plain-text, word-wrapped label in the theme's muted colour; PlainText keeps any markup in the
// text from being rendered.
QLabel* mutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(QColor::fromRgba(studio_colors::mutedText).name()));
  return label;
}

}  // namespace

ModeratorUploadsPanel::ModeratorUploadsPanel(std::vector<cloud::DocumentSnapshot> documents, QWidget* parent,
                                             ModeratorUploadsService::Loader loader)
    : QFrame(parent), m_service(std::move(loader)) {
  // An inner card with its own, smaller frame than the section's panel.
  setObjectName(QStringLiteral("moderatorUploadsPanel"));
  setStyleSheet(QStringLiteral("QFrame#moderatorUploadsPanel { background: rgb(11, 18, 32); border: 1px solid %1;"
                               " border-radius: 16px; }")
                    .arg(QColor::fromRgba(studio_colors::panelBorder).name()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(6);
  auto* heading = new QLabel(QStringLiteral("Moderator uploads"), this);
  heading->setFont(studioFont(17, QFont::Bold));
  column->addWidget(heading);
  column->addWidget(mutedLabel(QStringLiteral("Expand an account to see upload totals."), this));
  column->addSpacing(4);
  m_holder = new QWidget(this);
  auto* holderLayout = new QVBoxLayout(m_holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_holder);

  // Connected before the first setDocuments, so any changed that call emits already reaches
  // rebuild.
  connect(&m_service, &ModeratorUploadsService::changed, this, [this] { rebuild(); });
  m_service.setDocuments(std::move(documents));
}

void ModeratorUploadsPanel::setDocuments(std::vector<cloud::DocumentSnapshot> documents) {
  m_service.setDocuments(std::move(documents));
}

// The expanded ids live in a set apart from the line widgets, so a line that is rebuilt or comes
// back in a later snapshot keeps its state; inserting a present id or removing an absent one
// changes nothing.
void ModeratorUploadsPanel::setExpanded(const QString& documentId, bool expanded) {
  if (expanded) {
    m_expanded.insert(documentId);
  } else {
    m_expanded.remove(documentId);
  }
  rebuild();
}

void ModeratorUploadsPanel::rebuild() {
  QWidget* view = nullptr;
  // Failed and pending build a fresh view that replaces the shown one; loaded returns early
  // because showResult swaps its view in only when it has to.
  switch (m_service.outcome()) {
    case ModeratorUploadsService::Outcome::failed: {
      view = new QWidget(m_holder);
      view->setObjectName(QStringLiteral("moderatorUploadsFailure"));
      auto* row = new QHBoxLayout(view);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(mutedLabel(QStringLiteral("Unable to load moderator upload totals."), view), 1);
      auto* retry = new QPushButton(QStringLiteral("Retry"), view);
      retry->setProperty("variant", QStringLiteral("text"));
      retry->setCursor(Qt::PointingHandCursor);
      // The retry only asks the service to load again; the new outcome comes back through changed
      // and rebuild.
      connect(retry, &QPushButton::clicked, this, [this] { m_service.reload(); });
      row->addWidget(retry);
      break;
    }
    case ModeratorUploadsService::Outcome::pending: {
      view = new QWidget(m_holder);
      auto* row = new QHBoxLayout(view);
      row->setContentsMargins(0, 8, 0, 8);
      row->addStretch(1);
      row->addWidget(new ProgressSpinner(28, view));
      row->addStretch(1);
      break;
    }
    case ModeratorUploadsService::Outcome::loaded:
      showResult();
      return;
  }
  // This also moves m_shown off the result view, which showResult checks to know its lines are
  // gone.
  replaceShownScreen(m_holder, m_shown, view);
}

void ModeratorUploadsPanel::showResult() {
  // The result view is reused only while it is still the one shown. After a spinner or failure row
  // has replaced it, or it has been deleted and the QPointer is null, a new view and a new
  // KeyedWidgetList are made, so reconcile never works on lines of an old view.
  if (!m_result || m_shown != m_result) {
    auto* view = new QWidget(m_holder);
    view->setObjectName(QStringLiteral("moderatorUploadsResult"));
    auto* lines = new QVBoxLayout(view);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    m_lines = std::make_unique<KeyedWidgetList>(lines);
    m_result = view;
    replaceShownScreen(m_holder, m_shown, view);
  }
  // Taken on every build, so a rebuild after midnight shows the new day.
  const QString day = formatDayKey(m_fixedNow.isValid() ? m_fixedNow : QDateTime::currentDateTime());
  const std::vector<cloud::DocumentSnapshot>& documents = m_service.documents();
  QStringList ids;
  // Ids follow the documents' order; reconcile keeps lines whose id stays, builds lines for new
  // ids and updates kept ones, and both callbacks index documents with the same i.
  for (const cloud::DocumentSnapshot& document : documents) ids.append(document.id);
  // A line per moderator, kept across snapshots and expansions.
  m_lines->reconcile(
      ids, [&](qsizetype i) { return buildLine(documents[size_t(i)], day); },
      [&](QWidget* line, qsizetype i) { updateLine(line, documents[size_t(i)], day); });
}

QWidget* ModeratorUploadsPanel::buildLine(const cloud::DocumentSnapshot& document, const QString& day) {
  // Parented to the result view, so the lines go when that view is replaced.
  auto* line = new QWidget(m_result);
  line->setObjectName(QStringLiteral("moderatorUploadsLine"));
  line->setProperty("documentId", document.id);
  auto* column = new QVBoxLayout(line);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* header = new QToolButton(line);
  header->setObjectName(QStringLiteral("moderatorUploadsRow"));
  header->setProperty("documentId", document.id);
  header->setCheckable(true);
  header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  header->setMinimumHeight(42);
  header->setCursor(Qt::PointingHandCursor);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(10, 6, 8, 6);
  headerRow->setSpacing(8);
  // One line, cut with an ellipsis at the width the line gets.
  auto* titleLabel = new ElidingLabel(QString(), 1, header);
  titleLabel->setObjectName(QStringLiteral("moderatorUploadsTitle"));
  // Mouse-transparent, so a click on the title or the arrow lands on the checkable header and
  // toggles it.
  titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  headerRow->addWidget(titleLabel, 1, Qt::AlignVCenter);
  auto* arrow = new QLabel(header);
  arrow->setObjectName(QStringLiteral("moderatorUploadsArrow"));
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  headerRow->addWidget(arrow);
  const QString id = document.id;
  // The id is copied, since the document reference does not outlive this build.
  connect(header, &QToolButton::toggled, this, [this, id](bool on) { setExpanded(id, on); });
  column->addWidget(header);
  // A new line is finished through updateLine, so new and kept lines get the same title, check
  // state, arrow and details.
  updateLine(line, document, day);
  return line;
}

void ModeratorUploadsPanel::updateLine(QWidget* line, const cloud::DocumentSnapshot& document, const QString& day) {
  // The parts are found by the object names buildLine gave them.
  auto* header = line->findChild<QToolButton*>(QStringLiteral("moderatorUploadsRow"));
  const QString title = moderatorTitle(document);
  header->setAccessibleName(title);
  header->setToolTip(plainToolTip(title));
  header->findChild<ElidingLabel*>(QStringLiteral("moderatorUploadsTitle"))->setText(title);
  const bool expanded = m_expanded.contains(document.id);
  // Set only when it differs, and with signals blocked, so the sync does not emit toggled and
  // re-enter setExpanded and rebuild.
  if (header->isChecked() != expanded) {
    const QSignalBlocker quiet(header);
    header->setChecked(expanded);
  }
  const QColor muted = QColor::fromRgba(studio_colors::mutedText);
  auto* arrow = header->findChild<QLabel*>(QStringLiteral("moderatorUploadsArrow"));
  // The property caches the arrow's state so the pixmap is made only on a change; on a new line it
  // is still invalid, and an invalid QVariant differs from QVariant(false), so the first update
  // always sets a pixmap.
  if (arrow->property("expanded") != QVariant(expanded)) {
    arrow->setProperty("expanded", expanded);
    arrow->setPixmap(
        materialIcon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), muted, 22).pixmap(22));
  }

  // The counts of an expanded line are laid out again on each build (the
  // day and the totals may have moved on); a collapsed line has none.
  delete line->findChild<QWidget*>(QStringLiteral("moderatorUploadsDetails"), Qt::FindDirectChildrenOnly);
  // A collapsed line ends here with its details already removed.
  if (!expanded) return;
  const ModeratorUploadTotals totals = m_service.totalsOf(document.id);
  auto* details = new QWidget(line);
  details->setObjectName(QStringLiteral("moderatorUploadsDetails"));
  auto* rows = new QVBoxLayout(details);
  rows->setContentsMargins(14, 0, 8, 8);
  rows->setSpacing(2);
  rows->addWidget(new UploadStatRow(QStringLiteral("Total Videos"), totals.videos, details));
  rows->addWidget(new UploadStatRow(QStringLiteral("Total Series"), totals.series, details));
  // The day key is appended to the label, so the today rows name the day they count.
  rows->addWidget(new UploadStatRow(QStringLiteral("Today Videos · ") + day, totals.todayVideos, details));
  rows->addWidget(new UploadStatRow(QStringLiteral("Today Series · ") + day, totals.todaySeries, details));
  line->layout()->addWidget(details);
  // A child added to a widget that is already on screen is not shown at once by itself, so the
  // details are shown here.
  details->show();
}

}  // namespace velmora
