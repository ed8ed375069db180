#include "userspanel.h"

#include <QtCore/QDateTime>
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

UsersPanel::UsersPanel(cloud::DocumentDatabase* database, QWidget* parent) : QFrame(parent), m_database(database) {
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
  m_list = new QVBoxLayout;
  m_list->setSpacing(12);
  column->addLayout(m_list);

  if (m_database) {
    cloud::Query accounts{QString::fromLatin1(kTelegramAccountsCollection)};
    accounts.orderBy(QStringLiteral("lastSeenAt"), true).limit(kAccountLimit);
    m_subscription = m_database->listenQuery(
        accounts, this,
        [this](const cloud::QuerySnapshot& snapshot) {
          m_accounts = snapshot.docs;
          rebuildList();
        },
        [this](const cloud::CloudError&) {
          m_accounts.reset();
          rebuildList();
        });
  }
  rebuildList();
}

UsersPanel::~UsersPanel() = default;

void UsersPanel::selectFilter(const UserFilter& filter) {
  m_filter = filter;
  rebuildList();
}

QPushButton* UsersPanel::chip(const UserFilter& filter) const { return m_chips.value(filter); }

QList<UserAccountCard*> UsersPanel::cards() const {
  QList<UserAccountCard*> shown;
  for (int i = 0; i < m_list->count(); ++i) {
    if (auto* card = qobject_cast<UserAccountCard*>(m_list->itemAt(i)->widget())) shown.append(card);
  }
  return shown;
}

QString UsersPanel::emptyText() const { return m_empty->isVisibleTo(this) ? m_empty->text() : QString(); }

void UsersPanel::rebuildList() {
  for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) it.value()->setChecked(it.key() == m_filter);

  const QDateTime now = QDateTime::currentDateTime();
  std::vector<const cloud::DocumentSnapshot*> passing;
  if (m_accounts) {
    for (const cloud::DocumentSnapshot& account : *m_accounts) {
      if (matchesUserFilter(m_filter, account.data, now)) passing.push_back(&account);
    }
  }

  setUpdatesEnabled(false);
  while (m_list->count() > 0) delete m_list->takeAt(0);
  QHash<QString, QPointer<UserAccountCard>> kept;
  for (const cloud::DocumentSnapshot* account : passing) {
    QPointer<UserAccountCard> card = m_cards.take(account->id);
    if (card) {
      card->setAccount(*account);
    } else {
      card = new UserAccountCard(*account, m_database, this);
    }
    m_list->addWidget(card);
    card->show();
    kept.insert(account->id, card);
  }
  // Cards of accounts no longer listed end, and with them their streams.
  for (const QPointer<UserAccountCard>& gone : std::as_const(m_cards)) {
    if (!gone) continue;
    gone->hide();
    gone->deleteLater();
  }
  m_cards = kept;
  m_empty->setVisible(passing.empty());
  setUpdatesEnabled(true);
}

}  // namespace velmora
