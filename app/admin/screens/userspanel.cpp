/*
 * Builds the users page: a title, one checkable chip per filter, an empty-state label, and a card
 * list fed by a live query on the accounts collection. Each delivery or error calls rebuildList,
 * which syncs the chips, filters the accounts on the client into m_passing, and passes the first
 * m_wanted of them to makeCards. Cards are reconciled by account id, so cards that stay listed are
 * updated in place. Cards are added lazily: scheduleGrow folds requests into one timer, and
 * growIfNeeded adds kCardBatch cards while less than two viewports of content remain below the
 * scroll position.
 */
#include "userspanel.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "cloudservices.h"
#include "colorscheme.h"
#include "paneldecoration.h"
#include "sectionbodies.h"
#include "studiotheme.h"
#include "useraccountcard.h"
#include "useraccountpaths.h"

namespace velmora {

namespace {

// Registers a factory that builds this section's panel on the process-wide document database.
const SectionBodyRegistration kUsersBody{SectionBodyKind::users, [](const SectionBodyContext& context) -> QWidget* {
                                           return new UsersPanel(documentDatabase(), context.context);
                                         }};

QString chipStyle() {
  const StudioColorScheme& s = kStudioColorScheme;
  return QStringLiteral(
             "QPushButton#userFilterChip { background: transparent; color: %1; border: 1px solid %2;"
             " border-radius: 8px; padding: 6px 14px; font-weight: 500; min-height: 20px; }"
             "QPushButton#userFilterChip:hover { background: rgba(222, 228, 222, 20); }"
             "QPushButton#userFilterChip:checked { background: %3; color: %4; border: 1px solid %3; }")
      .arg(QColor::fromRgba(s.onSurface).name(), QColor::fromRgba(s.outline).name(),
           QColor::fromRgba(s.secondaryContainer).name(), QColor::fromRgba(s.onSecondaryContainer).name());
}

}  // namespace

UsersPanel::UsersPanel(cloud::DocumentDatabase* database, QWidget* parent)
    : QFrame(parent), m_database(database), m_list(new QVBoxLayout), m_cards(m_list) {
  setObjectName(QStringLiteral("usersPanel"));
  buildPanelDecoration().applyTo(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);

  auto* title = new QLabel(QStringLiteral("User management"), this);
  title->setObjectName(QStringLiteral("usersTitle"));
  title->setTextFormat(Qt::PlainText);
  title->setFont(studioFont(20, QFont::Bold));
  column->addWidget(title);
  column->addSpacing(14);

  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  for (const UserFilterChip& entry : userFilterChips()) {
    auto* chip = new QPushButton(entry.label, this);
    chip->setObjectName(QStringLiteral("userFilterChip"));
    chip->setProperty("filterKey", entry.key);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(chipStyle());
    // The key is copied so the lambda owns it after the loop's reference to the entry ends.
    const UserFilter key = entry.key;
    connect(chip, &QPushButton::clicked, this, [this, key] { selectFilter(key); });
    chips->addWidget(chip);
    m_chips.insert(entry.key, chip);
  }
  chips->addStretch(1);
  column->addLayout(chips);
  column->addSpacing(16);

  m_empty = new QLabel(QStringLiteral("No users in this view."), this);
  m_empty->setObjectName(QStringLiteral("usersEmpty"));
  m_empty->setTextFormat(Qt::PlainText);
  m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(studio_colors::mutedText).name()));
  column->addWidget(m_empty);
  m_list->setSpacing(12);
  column->addLayout(m_list);

  if (m_database) {
    cloud::Query accounts{QString::fromLatin1(kTelegramAccountsCollection)};
    // The query is ordered by lastSeenAt and capped at kAccountLimit; accounts beyond the cap are
    // never fetched or listed.
    accounts.orderBy(QStringLiteral("lastSeenAt"), true).limit(kAccountLimit);
    m_subscription = m_database->listenQuery(
        accounts, this,
        [this](const cloud::QuerySnapshot& snapshot) {
          m_accounts = snapshot.docs;
          rebuildList();
        },
        [this](const cloud::CloudError&) {
          // On a query error the accounts become absent, so the list empties and the empty text
          // shows instead of stale cards.
          m_accounts.reset();
          rebuildList();
        });
  }
  // Runs once before any delivery, so the chip states and the empty text are right from the start.
  rebuildList();
}

UsersPanel::~UsersPanel() = default;

void UsersPanel::selectFilter(const UserFilter& filter) {
  // Reselecting the current chip keeps the cards already made; a different filter starts again
  // from one batch.
  if (filter != m_filter) m_wanted = kCardBatch;  // another view starts at its top
  m_filter = filter;
  rebuildList();
}

QPushButton* UsersPanel::chip(const UserFilter& filter) const { return m_chips.value(filter); }

QList<UserAccountCard*> UsersPanel::cards() const {
  QList<UserAccountCard*> shown;
  for (QWidget* row : m_cards.rows()) shown.append(static_cast<UserAccountCard*>(row));
  return shown;
}

QString UsersPanel::emptyText() const { return m_empty->isVisibleTo(this) ? m_empty->text() : QString(); }

void UsersPanel::rebuildList() {
  for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) it.value()->setChecked(it.key() == m_filter);

  // The filter is given the current time, so any filter that depends on time is judged again on
  // each rebuild.
  const QDateTime now = QDateTime::currentDateTime();
  m_passing.clear();
  if (m_accounts) {
    for (const cloud::DocumentSnapshot& account : *m_accounts) {
      if (matchesUserFilter(m_filter, account.data, now)) m_passing.push_back(account);
    }
  }
  m_empty->setVisible(m_passing.empty());
  // m_wanted carries over between deliveries, so a new list keeps as many cards as scrolling had
  // already made.
  makeCards(m_wanted);
  scheduleGrow();
}

void UsersPanel::makeCards(int count) {
  // Example: with m_wanted at 24 and 15 passing accounts, cards are made for the first 15 ids
  // only.
  const int shown = qMin(count, int(m_passing.size()));
  QStringList keys;
  keys.reserve(shown);
  for (int i = 0; i < shown; ++i) keys.append(m_passing[size_t(i)].id);
  // Cards of accounts no longer listed end, and with them their streams; a
  // kept card redraws only what its account's new delivery changed.
  m_cards.reconcile(
      keys, [this](qsizetype i) -> QWidget* { return new UserAccountCard(m_passing[size_t(i)], m_database, this); },
      [this](QWidget* card, qsizetype i) { static_cast<UserAccountCard*>(card)->setAccount(m_passing[size_t(i)]); });
}

QScrollArea* UsersPanel::scrollArea() {
  if (!m_scrollArea) {
    // The scroll area is looked up among the ancestors on demand, since the panel may be placed
    // inside it after construction. The QPointer clears itself if that area is destroyed.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(w)) {
        m_scrollArea = area;
        break;
      }
    }
  }
  // The connection is made once: scrolling, or a change in the content's height, reconsiders
  // growth.
  if (m_scrollArea && !m_scrollAreaWatched) {
    m_scrollAreaWatched = true;
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &UsersPanel::scheduleGrow);
    connect(bar, &QScrollBar::rangeChanged, this, &UsersPanel::scheduleGrow);
  }
  return m_scrollArea;
}

void UsersPanel::scheduleGrow() {
  // A short delay lets the page lay the new cards out (and its scroll range
  // follow) before the next decision.
  if (m_growScheduled) return;
  // The flag drops further calls until the timer fires, so a burst of scroll events leads to a
  // single check.
  m_growScheduled = true;
  QTimer::singleShot(kGrowDelayMs, this, [this] {
    m_growScheduled = false;
    growIfNeeded();
  });
}

void UsersPanel::growIfNeeded() {
  // Growth stops once every passing account has a card.
  if (m_wanted >= int(m_passing.size())) return;
  QScrollArea* area = scrollArea();
  if (!area) {
    // Not inside a scrolling page: every card is in view.
    m_wanted = int(m_passing.size());
    makeCards(m_wanted);
    return;
  }
  // Keep cards ready for two more viewports below the visible part.
  const QScrollBar* bar = area->verticalScrollBar();
  // Example: viewport 600 px, maximum 3000, value 1900: 1100 px remain below, which is under 1200,
  // so 12 more cards are made.
  if (bar->maximum() - bar->value() >= 2 * area->viewport()->height()) return;
  m_wanted += kCardBatch;
  makeCards(m_wanted);
  // The check runs again after the new cards are laid out, so several batches can follow until two
  // viewports are filled.
  scheduleGrow();
}

void UsersPanel::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  // Showing or resizing changes the viewport height, which changes how many cards the check needs.
  scheduleGrow();
}

void UsersPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  scheduleGrow();
}

}  // namespace velmora
