/*
 * The moderators section panel: a creation form and a live list of moderator accounts. The form's
 * email field and create button are driven by velmora::submitNewModerator through a shared
 * PanelCreationView; the view can outlive the panel and is detached in the destructor. The list
 * holder shows one state at a time: a waiting spinner, an error or empty text, or the row list,
 * which also hosts the upload totals card. Snapshots from listenQuery reconcile rows by document
 * id. m_shownRows remembers each row's title and active flag to skip redraws, and m_documents
 * holds the latest documents for the access toggles.
 */
#include "moderatorspanel.h"

#include <coroutine>

#include <QtCore/QEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "cloudservices.h"
#include "colorscheme.h"
#include "consoledialog.h"
#include "elidinglabel.h"
#include "materialicons.h"
#include "messagebarhost.h"
#include "messagesink.h"
#include "moderatoraccounts.h"
#include "moderatorcreateddialog.h"
#include "moderatoruploadspanel.h"
#include "paneldecoration.h"
#include "progressspinner.h"
#include "sectionbodies.h"
#include "shownscreen.h"
#include "studiotheme.h"

namespace velmora {

namespace {

// Pairs the moderators section kind with a factory that builds the panel under context.context,
// using the constructor's other arguments as they default.
const SectionBodyRegistration kModeratorsBody{SectionBodyKind::moderators, [](const SectionBodyContext& context) -> QWidget* {
                                                return new ModeratorsPanel(context.context);
                                              }};

// Keeps the button's text where it stands while the progress circle takes
// the icon's place.
QIcon blankIcon() {
  // A transparent 18 by 18 pixmap takes the icon's slot, so the text does not shift while the
  // spinner is shown.
  QPixmap pixmap(18, 18);
  pixmap.fill(Qt::transparent);
  return QIcon(pixmap);
}

QColor accent() { return QColor::fromRgba(studio_colors::accent); }
QColor muted() { return QColor::fromRgba(studio_colors::mutedText); }

QLabel* textLabel(const QString& text, QWidget* parent, bool isMuted = false) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (isMuted) label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(muted().name()));
  return label;
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(studioFont(20, QFont::Bold));
  return label;
}

// The message-bar host of a page, as the logic sees it.
class BarSink final : public MessageSink {
public:
  // A QPointer, so once the host is destroyed isShown turns false and messages are dropped.
  explicit BarSink(MessageBarHost* host) : m_host(host) {}
  bool isShown() const override { return !m_host.isNull(); }
  void showMessage(const QString& text) override {
    if (m_host) m_host->showMessage(text);
  }

private:
  QPointer<MessageBarHost> m_host;
};

std::shared_ptr<MessageSink> barSinkOf(const QWidget* widget) {
  MessageBarHost* host = MessageBarHost::of(widget);
  // A page without a message-bar host gets a null sink.
  return host ? std::make_shared<BarSink>(host) : nullptr;
}

}  // namespace

// Waits until a dialog is finished or destroyed (its panel went away). The
// coroutine resumes from the event loop, never inside the dialog's own
// signal or destructor.
struct DialogClosed {
  QPointer<QDialog> dialog;

  // A null or hidden dialog does not suspend the coroutine at all.
  bool await_ready() const { return !dialog || !dialog->isVisible(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    // Both finished and destroyed can fire for one dialog, the second when deleteLater runs; the
    // shared flag lets only the first resume the coroutine.
    auto resumed = std::make_shared<bool>(false);
    const auto resume = [waiting, resumed] {
      if (*resumed) return;
      *resumed = true;
      QMetaObject::invokeMethod(qApp, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    };
    // qApp is the context object, so the destroyed connection still fires while the dialog is
    // being torn down.
    QObject::connect(dialog, &QDialog::finished, qApp, resume);
    QObject::connect(dialog, &QObject::destroyed, qApp, resume);
  }
  void await_resume() const {}
};

// The creation form over the panel's widgets; reports the panel gone once it
// is being destroyed.
class PanelCreationView final : public ModeratorCreationView {
public:
  explicit PanelCreationView(ModeratorsPanel* panel) : m_panel(panel) {}
  void detach() { m_panel = nullptr; }

  // After detach, every accessor answers as if the panel were gone: no message host, empty email,
  // not busy.
  bool isShown() const override { return m_panel != nullptr; }
  std::shared_ptr<MessageSink> messageHost() override { return m_panel ? barSinkOf(m_panel) : nullptr; }
  QString emailText() const override { return m_panel ? m_panel->m_email->text() : QString(); }
  void clearEmail() override {
    if (m_panel) m_panel->m_email->clear();
  }
  bool isBusy() const override { return m_panel && m_panel->m_busy; }
  void setBusy(bool busy) override {
    if (m_panel) m_panel->setBusy(busy);
  }
  QCoro::Task<void> showCreatedDialog(CreatedModerator created) override {
    if (!m_panel) co_return;
    // Parented to the panel, so the panel's destruction also destroys a dialog still open.
    QPointer<ModeratorCreatedDialog> dialog = new ModeratorCreatedDialog(std::move(created), m_panel);
    m_panel->m_dialog = dialog;
    openConsoleDialog(dialog);
    // A named awaiter: GCC 12 mishandles temporaries built inside co_await.
    DialogClosed closed;
    closed.dialog = dialog.data();
    co_await closed;
    // The panel may have been destroyed while waiting; detach has then nulled m_panel.
    if (m_panel) m_panel->m_dialog = nullptr;
    // The QPointer is null when the dialog was destroyed with its panel.
    if (dialog) dialog->deleteLater();
  }

private:
  ModeratorsPanel* m_panel;
};

ModeratorsPanel::ModeratorsPanel(QWidget* parent, cloud::DocumentDatabase* database,
                                 ModeratorUploadsService::Loader uploadsLoader)
    : QFrame(parent), m_uploadsLoader(std::move(uploadsLoader)), m_view(std::make_shared<PanelCreationView>(this)) {
  setObjectName(QStringLiteral("moderatorsPanel"));
  buildPanelDecoration().applyTo(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(0);

  column->addWidget(heading(QStringLiteral("Create a moderator account"), this));
  column->addSpacing(6);
  column->addWidget(textLabel(QStringLiteral("Create the sign-in account here. Share the one-time password setup link "
                                             "with the moderator. They can add movies and series and edit only media "
                                             "they created."),
                              this, true));
  column->addSpacing(16);

  auto* emailLabel = new QLabel(QStringLiteral("Moderator email"), this);
  emailLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(muted().name()));
  column->addWidget(emailLabel);
  column->addSpacing(4);
  m_email = new QLineEdit(this);
  m_email->setObjectName(QStringLiteral("moderatorEmail"));
  m_email->setAccessibleName(QStringLiteral("Moderator email"));
  m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
  // Submitting the field does nothing: only the button creates.
  column->addWidget(m_email);
  column->addSpacing(12);

  m_create = new QPushButton(this);
  m_create->setObjectName(QStringLiteral("createModerator"));
  m_create->setCursor(Qt::PointingHandCursor);
  // The filter re-places the spinner when the button resizes or shows.
  m_create->installEventFilter(this);
  // The spinner is a child of the button and is placed by hand in placeSpinner.
  m_spinner = new ProgressSpinner(16, m_create);
  m_spinner->hide();
  column->addWidget(m_create, 0, Qt::AlignLeft);
  connect(m_create, &QPushButton::clicked, this, [this] { submitNewModerator(); });
  // Sets the idle text and icon before the button is first shown.
  setBusy(false);

  column->addSpacing(18);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("QFrame { background: %1; border: none; }")
                             .arg(QColor::fromRgba(studio_colors::panelBorder).name()));
  column->addWidget(divider);
  column->addSpacing(18);
  column->addWidget(heading(QStringLiteral("Moderator accounts"), this));
  column->addSpacing(10);

  m_listHolder = new QWidget(this);
  auto* holderLayout = new QVBoxLayout(m_listHolder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_listHolder);

  // No snapshot yet: a centred progress circle.
  auto* waiting = new QWidget(m_listHolder);
  auto* waitingRow = new QHBoxLayout(waiting);
  waitingRow->setContentsMargins(0, 12, 0, 12);
  waitingRow->addStretch(1);
  waitingRow->addWidget(new ProgressSpinner(32, waiting));
  waitingRow->addStretch(1);
  showListState(waiting);

  // An injected database wins; otherwise the default cloud database is used.
  if (!database) database = documentDatabase();
  if (database) {
    m_stream = database->listenQuery(
        moderatorAccountsQuery(), this, [this](const cloud::QuerySnapshot& snapshot) { showSnapshot(snapshot); },
        [this](const cloud::CloudError&) { showStreamError(); });
  } else {
    // With no database at all, the panel shows the same error text as a failed stream.
    showStreamError();
  }
}

ModeratorsPanel::~ModeratorsPanel() {
  // The stream ends first, so no snapshot arrives while the panel is being torn down.
  m_stream.reset();
  // A creation still waiting on its dialog resumes when the dialog (a child)
  // is destroyed with the panel, and finds the panel gone.
  m_view->detach();
}

void ModeratorsPanel::submitNewModerator() { velmora::submitNewModerator(m_view); }

void ModeratorsPanel::setBusy(bool busy) {
  m_busy = busy;
  m_create->setEnabled(!busy);
  m_create->setText(busy ? QStringLiteral("Creating...") : QStringLiteral("Create moderator"));
  // The progress circle stands where the icon was.
  m_create->setIcon(busy ? blankIcon()
                         : materialIcon(QStringLiteral("person_add"), QColor::fromRgba(kStudioColorScheme.onPrimary)));
  m_spinner->setVisible(busy);
  placeSpinner();
}

void ModeratorsPanel::placeSpinner() {
  // Nothing to place while the spinner is hidden within the button.
  if (!m_spinner->isVisibleTo(m_create)) return;
  const int size = m_spinner->sizeHint().width();
  m_spinner->resize(size, size);
  const int textWidth = m_create->fontMetrics().horizontalAdvance(m_create->text());
  const int contentWidth = m_create->iconSize().width() + 4 + textWidth;
  // Centres the spinner on the icon slot of the centred icon-and-text block: button 200, icon 18,
  // text 80 gives content 102, and a 16 px spinner lands at x (200 - 102) / 2 + (18 - 16) / 2 =
  // 50; qMax keeps it at least 6 px from the left edge.
  const int x = (m_create->width() - contentWidth) / 2 + (m_create->iconSize().width() - size) / 2;
  m_spinner->move(qMax(6, x), (m_create->height() - size) / 2);
}

bool ModeratorsPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_create && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) placeSpinner();
  return QFrame::eventFilter(watched, event);
}

// m_listShown tracks what the holder shows now; showSnapshot compares it with m_rowList.
void ModeratorsPanel::showListState(QWidget* content) { replaceShownScreen(m_listHolder, m_listShown, content); }

void ModeratorsPanel::showStreamError() {
  // The text alone, in place of the list and of the upload totals.
  delete m_uploads.data();
  showListState(textLabel(QStringLiteral("Unable to load moderator accounts."), m_listHolder, true));
}

void ModeratorsPanel::showSnapshot(const cloud::QuerySnapshot& snapshot) {
  if (snapshot.docs.empty()) {
    delete m_uploads.data();
    showListState(textLabel(QStringLiteral("No moderators have been assigned yet."), m_listHolder, true));
    return;
  }
  bool uploadsMade = false;
  // A new list is built on the first snapshot, or after an error or empty state replaced the row
  // list.
  if (!m_rowList || m_listShown != m_rowList) {
    auto* list = new QWidget(m_listHolder);
    list->setObjectName(QStringLiteral("moderatorList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addSpacing(12);
    // The rows go before the spacing and the totals card.
    m_rows = std::make_unique<KeyedWidgetList>(column, 0);
    m_rowList = list;
    // The rows are all new, so no earlier row state is left to compare against.
    m_shownRows.clear();
    // The totals card keeps its state across snapshots: it reloads only when
    // the set of moderators changes.
    if (m_uploads) {
      m_uploads->setParent(list);
    } else {
      m_uploads = new ModeratorUploadsPanel(snapshot.docs, list, m_uploadsLoader);
      // The card was built with this snapshot's documents, so it is not handed them again at the
      // end.
      uploadsMade = true;
    }
    column->addWidget(m_uploads);
    m_uploads->show();
    showListState(list);
  }
  QHash<QString, cloud::DocumentSnapshot> documents;
  QStringList ids;
  for (const cloud::DocumentSnapshot& document : snapshot.docs) {
    ids.append(document.id);
    documents.insert(document.id, document);
  }
  // Replaced before reconcile: changes are detected through m_shownRows, not through m_documents.
  m_documents = std::move(documents);
  QHash<QString, ModeratorRow> shown;
  m_rows->reconcile(
      ids,
      [&](qsizetype i) -> QWidget* {
        const ModeratorRow row = moderatorRowOf(snapshot.docs[size_t(i)]);
        shown.insert(row.id, row);
        return buildRow(row, m_rowList);
      },
      [&](QWidget* line, qsizetype i) {
        const ModeratorRow row = moderatorRowOf(snapshot.docs[size_t(i)]);
        const auto before = m_shownRows.constFind(row.id);
        // Only the title and active flag are compared, because the subtitle is the document id,
        // which a kept row never changes.
        if (before == m_shownRows.cend() || before->title != row.title || before->active != row.active) {
          updateRow(line, row);
        }
        shown.insert(row.id, row);
      });
  m_shownRows = std::move(shown);
  if (!uploadsMade) m_uploads->setDocuments(snapshot.docs);
}

QWidget* ModeratorsPanel::buildRow(const ModeratorRow& row, QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("moderatorRow"));
  line->setProperty("documentId", row.id);
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(4, 6, 0, 6);
  layout->setSpacing(14);

  auto* icon = new QLabel(line);
  icon->setObjectName(QStringLiteral("moderatorStatusIcon"));
  layout->addWidget(icon, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new ElidingLabel(row.title, 1, line);
  title->setObjectName(QStringLiteral("moderatorTitle"));
  texts->addWidget(title);
  auto* subtitle = new ElidingLabel(row.id, 1, line);
  subtitle->setObjectName(QStringLiteral("moderatorSubtitle"));
  subtitle->setColor(muted());
  texts->addWidget(subtitle);
  layout->addLayout(texts, 1);

  auto* toggle = new QPushButton(line);
  toggle->setObjectName(QStringLiteral("moderatorAccessToggle"));
  toggle->setProperty("variant", QStringLiteral("text"));
  toggle->setCursor(Qt::PointingHandCursor);
  // No confirmation and no busy state: the row changes when the back-end's
  // write reaches the list. The document is the latest snapshot's.
  connect(toggle, &QPushButton::clicked, this, [this, id = row.id] {
    const auto listed = m_documents.constFind(id);
    if (listed == m_documents.cend()) return;
    const cloud::DocumentSnapshot document = *listed;
    // Asks for the opposite of the latest snapshot's state: an active moderator is revoked, a
    // revoked one restored.
    setModeratorActive(document, !moderatorRowOf(document).active, barSinkOf(this));
  });
  layout->addWidget(toggle, 0, Qt::AlignVCenter);
  // New rows get their icon, title and toggle text from updateRow, so built and updated rows look
  // the same.
  updateRow(line, row);
  return line;
}

void ModeratorsPanel::updateRow(QWidget* line, const ModeratorRow& row) {
  line->setProperty("active", row.active);
  // Looks parts up by the object names buildRow gave them, so updateRow works only on rows from
  // buildRow.
  auto* icon = line->findChild<QLabel*>(QStringLiteral("moderatorStatusIcon"));
  icon->setPixmap(materialIcon(row.active ? QStringLiteral("verified_user") : QStringLiteral("block"),
                               row.active ? accent() : muted(), 24)
                      .pixmap(24));
  line->findChild<ElidingLabel*>(QStringLiteral("moderatorTitle"))->setText(row.title);
  line->findChild<QPushButton*>(QStringLiteral("moderatorAccessToggle"))
      ->setText(row.active ? QStringLiteral("Revoke") : QStringLiteral("Restore"));
}

}  // namespace velmora
