/*
 * The card keeps the account snapshot it last received and redraws from it in rebuild, which
 * derives the status, name and details and returns early when none of them changed. setAccount
 * skips a delivery with the same path and data, unless the premium expiry recorded at the last
 * build has passed since then. The block button reads the status shown at the last build to choose
 * between unblocking and blocking. The device list is a DeviceRosterView for the account id, whose
 * tiles are made with the account's path.
 */
#include "useraccountcard.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "accountactions.h"
#include "colorscheme.h"
#include "devicerosterview.h"
#include "devicetile.h"
#include "materialicons.h"
#include "studiotheme.h"
#include "useraccount.h"
#include "useraccountglyphs.h"
#include "userlinelabel.h"

namespace velmora {

UserAccountCard::UserAccountCard(cloud::DocumentSnapshot account, cloud::DocumentDatabase* database, QWidget* parent)
    : QFrame(parent), m_account(std::move(account)) {
  setObjectName(QStringLiteral("userAccountCard"));
  setStyleSheet(QStringLiteral("QFrame#userAccountCard { background: rgb(11, 18, 32); border: 1px solid %1;"
                               " border-radius: 16px; }")
                    .arg(QColor::fromRgba(studio_colors::panelBorder).name()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 12);
  column->setSpacing(6);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  m_statusIcon = account_glyphs::glyphLabel(account_glyphs::freeAccount, QColor::fromRgba(studio_colors::accent), 22,
                                            this, 28);
  m_statusIcon->setObjectName(QStringLiteral("accountStatusIcon"));
  header->addWidget(m_statusIcon);
  m_name = new UserLineLabel(this);
  m_name->setObjectName(QStringLiteral("accountName"));
  m_name->setFont(studioFont(16, QFont::Bold));
  header->addWidget(m_name, 1, Qt::AlignVCenter);
  m_badge = new QLabel(this);
  m_badge->setObjectName(QStringLiteral("accountBadge"));
  m_badge->setTextFormat(Qt::PlainText);
  m_badge->setFont(studioFont(12, QFont::DemiBold));
  header->addWidget(m_badge, 0, Qt::AlignVCenter);
  column->addLayout(header);

  m_details = new UserLineLabel(this);
  m_details->setObjectName(QStringLiteral("accountDetails"));
  m_details->setFont(studioFont(12));
  m_details->setColor(QColor::fromRgba(studio_colors::mutedText));
  column->addWidget(m_details);

  // The path is copied so the tile factory does not refer to the card's snapshot, which later
  // deliveries replace.
  const QString accountPath = m_account.path;
  m_roster = new DeviceRosterView(
      database, m_account.id,
      [accountPath](const RosterDevice& device, QWidget* tileParent) {
        return new DeviceTile(accountPath, device, tileParent);
      },
      this);
  column->addSpacing(4);
  column->addWidget(m_roster);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  m_block = new QPushButton(this);
  m_block->setObjectName(QStringLiteral("blockAccountButton"));
  m_block->setProperty("variant", QStringLiteral("tonal"));
  m_block->setCursor(Qt::PointingHandCursor);
  // Chooses by the status shown at the last build, not by reading the document again.
  connect(m_block, &QPushButton::clicked, this, [this] {
    if (m_blocked) {
      unblockAccount(this);
    } else {
      blockAccount(this, this);
    }
  });
  buttons->addWidget(m_block);
  m_delete = new QPushButton(QStringLiteral("Delete account"), this);
  m_delete->setObjectName(QStringLiteral("deleteAccountButton"));
  m_delete->setProperty("variant", QStringLiteral("outlined"));
  m_delete->setIcon(materialIcon(QStringLiteral("delete"), QColor::fromRgba(kStudioColorScheme.primary)));
  m_delete->setCursor(Qt::PointingHandCursor);
  connect(m_delete, &QPushButton::clicked, this, [this] { deleteAccount(this, this); });
  buttons->addWidget(m_delete);
  buttons->addStretch(1);
  column->addSpacing(4);
  column->addLayout(buttons);

  // First build: m_shownStatus is still empty, so the early return in rebuild cannot apply.
  rebuild();
}

void UserAccountCard::setAccount(const cloud::DocumentSnapshot& account) {
  // The same document shows the same unless its premium expiry has passed
  // since: a test cheap enough for every card of every delivery.
  if (account.path == m_account.path && account.data == m_account.data) {
    // Expiry is in microseconds and the clock in milliseconds, so the clock is scaled by 1000.
    // With an expiry of 1,000,000,000 µs, a clock of 999,999 ms gives 999,999,000, so the account
    // is still premium and a card showing premium returns. At 1,000,001 ms it no longer is, and
    // the card rebuilds.
    const bool premiumNow = m_premiumUntilMicros && *m_premiumUntilMicros > QDateTime::currentMSecsSinceEpoch() * 1000;
    if (premiumNow == (m_shownStatus == UserAccountStatus::premium)) return;
  }
  m_account = account;
  rebuild();
}

QString UserAccountCard::displayName() const { return accountDisplayName(m_account.id, m_account.data); }

QString UserAccountCard::badgeText() const { return m_badge->text(); }

QString UserAccountCard::detailsText() const { return m_details->text(); }

void UserAccountCard::rebuild() {
  const UserAccountStatus status = accountStatus(m_account.data, QDateTime::currentDateTime());
  const QString name = displayName();
  const QString details = accountDetailsLine(m_account.id, m_account.data);
  // Recorded again on each build, before the early return, so setAccount always tests the latest
  // expiry. Blocked accounts, and accounts for which accountExpiry gives nothing, get no expiry.
  m_premiumUntilMicros.reset();
  if (!isBlockedAccount(m_account.data) && accountExpiry(m_account.data)) {
    m_premiumUntilMicros = cloud::timestampMicrosOf(m_account.data.value("licenseExpiresAt", cloud::Value()));
  }
  // A delivery that changes nothing the card shows leaves its widgets alone.
  if (m_shownStatus == status && name == m_name->text() && details == m_details->text()) return;
  m_shownStatus = status;
  m_blocked = status == UserAccountStatus::blocked;

  // Blocked wins over premium; any other status shows the free-account glyph.
  m_statusGlyph = m_blocked                                ? account_glyphs::blocked
                  : status == UserAccountStatus::premium ? account_glyphs::premium
                                                         : account_glyphs::freeAccount;
  // Only a blocked account uses red; premium and free share the accent colour.
  const QColor color = QColor::fromRgba(m_blocked ? account_glyphs::blockedRed : studio_colors::accent);
  account_glyphs::setGlyph(m_statusIcon, m_statusGlyph, color);
  m_name->setText(name);
  m_badge->setText(accountBadgeText(status));
  // The badge's text and border both take the status colour.
  m_badge->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 10px; padding: 2px 10px;")
                             .arg(color.name()));
  m_details->setText(details);

  const QColor onTonal = QColor::fromRgba(kStudioColorScheme.onSecondaryContainer);
  m_block->setText(m_blocked ? QStringLiteral("Unblock") : QStringLiteral("Block"));
  m_block->setIcon(materialIcon(m_blocked ? QStringLiteral("lock_open") : QStringLiteral("block"), onTonal));
}

}  // namespace velmora
