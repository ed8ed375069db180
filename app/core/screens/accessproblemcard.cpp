#include "accessproblemcard.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "staffsessionscope.h"

namespace velmora {

namespace {

QLabel* makeIcon(QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setObjectName(QStringLiteral("access-problem-icon"));
  const QString family = QStringLiteral("Material Icons");
  if (QFontDatabase::families().contains(family)) {
    QFont font(family);
    font.setPixelSize(32);
    icon->setFont(font);
    icon->setText(QString(QChar(0xE897)));  // lock
  } else {
    QFont font = icon->font();
    font.setPixelSize(28);
    font.setBold(true);
    icon->setFont(font);
    icon->setText(QStringLiteral("!"));
  }
  icon->setStyleSheet(QStringLiteral("color: rgb(255, 200, 87); background: transparent;"));
  return icon;
}

}  // namespace

AccessProblemCard::AccessProblemCard(QString message, std::function<void()> retry, QWidget* parent)
    : QWidget(parent), m_retry(std::move(retry)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("access-problem-card"));
  card->setStyleSheet(QStringLiteral(
      "#access-problem-card { background: rgb(24, 32, 49); border-radius: 12px; }"
      "#access-problem-card QLabel { color: rgb(226, 232, 240); background: transparent; }"
      "QPushButton { border-radius: 15px; padding: 8px 18px; font-weight: 600; }"
      "QPushButton#retry-access-check { background: rgb(78, 230, 168); color: rgb(6, 33, 22); border: none; }"
      "QPushButton#sign-out { background: transparent; color: rgb(78, 230, 168);"
      " border: 1px solid rgb(60, 78, 104); }"));
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 140));
  card->setGraphicsEffect(shadow);
  outer->addWidget(card);

  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addWidget(makeIcon(card), 0, Qt::AlignLeft);

  m_messageLabel = new QLabel(message, card);
  m_messageLabel->setObjectName(QStringLiteral("access-problem-message"));
  m_messageLabel->setWordWrap(true);
  m_messageLabel->setTextFormat(Qt::PlainText);
  m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(m_messageLabel);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  if (m_retry) {
    m_retryButton = new QPushButton(QStringLiteral("Retry access check"), card);
    m_retryButton->setObjectName(QStringLiteral("retry-access-check"));
    m_retryButton->setCursor(Qt::PointingHandCursor);
    connect(m_retryButton, &QPushButton::clicked, this, [this] {
      // The action may replace this card; run a copy.
      auto retry = m_retry;
      retry();
    });
    buttons->addWidget(m_retryButton);
  }
  auto* signOut = new QPushButton(QStringLiteral("Sign out"), card);
  signOut->setObjectName(QStringLiteral("sign-out"));
  signOut->setCursor(Qt::PointingHandCursor);
  connect(signOut, &QPushButton::clicked, this, [] { signOutAdmin(); });
  buttons->addWidget(signOut);
  buttons->addStretch(1);
  column->addLayout(buttons);
}

QString AccessProblemCard::message() const { return m_messageLabel->text(); }

bool AccessProblemCard::hasRetry() const { return m_retryButton != nullptr; }

}  // namespace velmora
