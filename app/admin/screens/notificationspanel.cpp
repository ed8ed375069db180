/*
 * Notifications section body: a heading, four labelled text fields bound to the console state's
 * notification fields, a publish button with a spinner laid over it, and a list of the newest
 * notifications with a delete action. The state's changed signal drives sync, which reflects
 * notificationPublishing in the button's text, enabled state, icon and spinner. publish hands the
 * state to publishNotification with an AdsPanelView, and the file-scope registration lets the
 * section host build this body for the notifications kind.
 */
#include "notificationspanel.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "admin/listeddocument.h"
#include "admin/notificationpublish.h"
#include "adspanelview.h"
#include "colorscheme.h"
#include "labeledtextfield.h"
#include "listeddocumentlist.h"
#include "materialicons.h"
#include "paneldecoration.h"
#include "progressspinner.h"
#include "studioconsolestate.h"
#include "studiotheme.h"

namespace velmora {

namespace {

const QString kNotificationGlyph = QStringLiteral("notifications");
const QString kSendGlyph = QStringLiteral("send");
const QString kDeleteGlyph = QStringLiteral("delete");
constexpr int kFieldGap = 12;
constexpr int kSpinnerSize = 18;

// Registered at static initialisation; the factory builds a panel with context.context as its
// parent widget.
const SectionBodyRegistration kNotificationsBody{
    SectionBodyKind::notifications,
    [](const SectionBodyContext& context) -> QWidget* { return new NotificationsPanel(context, context.context); }};

}  // namespace

NotificationsPanel::NotificationsPanel(const SectionBodyContext& context, QWidget* parent)
    : QFrame(parent), m_context(context) {
  setObjectName(QStringLiteral("notificationsPanel"));
  buildPanelDecoration().applyTo(this);
  // The fields are given pointers to TextField members of this state, so the state has to outlive
  // the panel.
  StudioConsoleState& state = *m_context.state;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInnerMargin, kInnerMargin, kInnerMargin, kInnerMargin);
  column->setSpacing(kFieldGap);

  m_heading = new QLabel(sendNotificationText(), this);
  m_heading->setObjectName(QStringLiteral("notificationsHeading"));
  m_heading->setTextFormat(Qt::PlainText);
  m_heading->setFont(studioFont(20, QFont::ExtraBold));
  column->addWidget(m_heading);

  // Each built field is appended to m_fields, so textFields lists them in the order they are added
  // here.
  const auto field = [&](TextField& controller, const QString& label) {
    LabeledTextField* built = buildLabeledTextField(&controller, label, this);
    m_fields.append(built);
    return built;
  };
  column->addWidget(field(state.notificationName, QStringLiteral("Movie / announcement name")));
  column->addWidget(field(state.notificationImageUrl, QStringLiteral("Poster / photo URL")));
  auto* pair = new QHBoxLayout;
  pair->setSpacing(12);
  pair->addWidget(field(state.notificationLink, QStringLiteral("Open link")), 1);
  pair->addWidget(field(state.notificationMediaId, QStringLiteral("Movie ID")), 1);
  column->addLayout(pair);

  m_publish = new QPushButton(this);
  m_publish->setObjectName(QStringLiteral("notificationsPublish"));
  m_publish->setCursor(Qt::PointingHandCursor);
  m_publish->setIconSize(QSize(kSpinnerSize, kSpinnerSize));
  // The filter repositions the spinner whenever the button is resized.
  m_publish->installEventFilter(this);
  connect(m_publish, &QPushButton::clicked, this, [this] { publish(); });
  // A child of the button, drawn over it where the icon would be; hidden until publishing.
  m_spinner = new ProgressSpinner(kSpinnerSize, m_publish);
  m_spinner->hide();
  column->addWidget(m_publish);

  ListedDocumentList::RowSpec rows;
  rows.glyph = kNotificationGlyph;
  rows.title = [](const cloud::DocumentSnapshot& document) { return listedNotificationTitle(document); };
  // The document is taken by value into the coroutine's parameter so it stays alive across the
  // co_await after this callback has returned.
  rows.actions = {{kDeleteGlyph, QStringLiteral("Delete"), [](const cloud::DocumentSnapshot& document) {
                     // A failed delete is not reported: the row simply stays.
                     [](cloud::DocumentSnapshot listed) -> QCoro::Task<void> {
                       try {
                         auto writing = deleteListedDocument(std::move(listed));
                         co_await std::move(writing);
                       } catch (...) {
                       }
                     }(document);
                   }}};
  // At most kListLimit (20) notifications, ordered by createdAt.
  m_list = new ListedDocumentList(cloud::Query(QStringLiteral("notifications"))
                                      .orderBy(QStringLiteral("createdAt"), true)
                                      .limit(kListLimit),
                                  QStringLiteral("No notifications sent yet."), std::move(rows), this);
  column->addSpacing(6);
  column->addWidget(m_list);

  connect(&state, &StudioConsoleState::changed, this, [this] { sync(); });
  // The first sync sets up the button before any state change arrives.
  sync();
}

void NotificationsPanel::refreshSectionBody(const SectionBodyContext& context) {
  // A new context replaces the old one, so later publishes use its state and refresh.
  m_context = context;
  sync();
}

void NotificationsPanel::sync() {
  const bool publishing = m_context.state->notificationPublishing;
  m_publish->setText(publishing ? notificationPublishingText() : sendNotificationText());
  // Disabling a focused button hands the focus on down the chain, and the
  // page would scroll to a list row: drop it instead.
  if (publishing && m_publish->hasFocus()) m_publish->clearFocus();
  m_publish->setEnabled(!publishing);
  // While publishing, the icon is dropped and the spinner stands in its place.
  m_publish->setIcon(publishing ? QIcon()
                                : materialIcon(kSendGlyph, QColor::fromRgba(kStudioColorScheme.onPrimary), kSpinnerSize));
  m_spinner->setVisible(publishing);
  // Run after the text changes, since the spinner's position depends on the text's width.
  placeSpinner();
}

void NotificationsPanel::publish() {
  // Each publish gets a new AdsPanelView holding the state, this panel and the refresh callback,
  // shared with publishNotification.
  publishNotification(*m_context.state, std::make_shared<AdsPanelView>(m_context.state, this, m_context.refresh));
}

bool NotificationsPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_publish && event->type() == QEvent::Resize) placeSpinner();
  // Passing on to the base lets the resize be handled as usual.
  return QFrame::eventFilter(watched, event);
}

// Where the icon would be: left of the centred label.
void NotificationsPanel::placeSpinner() {
  // With a 300 px button, 100 px of text and kSpinnerSize 18, x = (300 - 100) / 2 - 18 - 8 = 74;
  // for a 40 px high button y = (40 - 18) / 2 = 11. Text wider than the button gives a negative x,
  // clamped to 0.
  const int textWidth = m_publish->fontMetrics().horizontalAdvance(m_publish->text());
  const int x = (m_publish->width() - textWidth) / 2 - kSpinnerSize - 8;
  m_spinner->move(qMax(0, x), (m_publish->height() - kSpinnerSize) / 2);
}

}  // namespace velmora
