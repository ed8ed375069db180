/*
 * Builds an error card: an icon, a plain-text message and its buttons, in a styled frame with a
 * drop shadow, stacked at the top of a column. The card shows a retry button only when a retry
 * action is given, and a sign-out button in every case. ButtonWrap lays out the buttons itself,
 * using one width test both in its size hints and in its resize handler, so the height it reports
 * always matches what it draws.
 */
#include "accessproblemcard.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "staffsessionscope.h"

namespace velmora {

namespace {

// When the icon font is installed, a glyph of that font is used. Otherwise a bold "!" at a smaller
// pixel size stands in. The amber colour is set after either branch, so both look alike in colour.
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

// The card's buttons: one row while they fit the width, else one below the
// other (the narrowest width the card needs is that of its widest button).
class ButtonWrap final : public QWidget {
public:
  // Height-for-width is enabled in the size policy as well as by hasHeightForWidth(), so a parent
  // layout asks heightForWidth() for the height at its actual width.
  explicit ButtonWrap(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("access-problem-buttons"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  // updateGeometry() makes the parent layout read the new hints. Without it, the wrap would keep
  // its old size until some other relayout happened.
  void addButton(QPushButton* button) {
    button->setParent(this);
    m_buttons.push_back(button);
    updateGeometry();
  }

  // The one-row size sums the widths with kSpacing between neighbours and takes the tallest
  // height: buttons 150 and 100 wide give 150 + 12 + 100 = 262.
  QSize sizeHint() const override {
    int width = 0, height = 0;
    for (QPushButton* button : m_buttons) {
      width += button->sizeHint().width() + (width ? kSpacing : 0);
      height = qMax(height, button->sizeHint().height());
    }
    return {width, height};
  }
  // The minimum is the widest button with the stacked height at that width: buttons 150 and 100
  // wide and 32 high give 150 by 32 + 12 + 32 = 76. A single button still fits its row, so it
  // gives just its own height.
  QSize minimumSizeHint() const override {
    int width = 0;
    for (QPushButton* button : m_buttons) width = qMax(width, button->sizeHint().width());
    return {width, heightForWidth(width)};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    if (fitsInRow(width)) return sizeHint().height();
    int height = 0;
    for (QPushButton* button : m_buttons) height += button->sizeHint().height() + (height ? kSpacing : 0);
    return height;
  }

protected:
  // Buttons keep their size hints and are never stretched. Row or column is chosen by fitsInRow()
  // exactly as heightForWidth() chooses it, so the drawn arrangement needs the reported height.
  void resizeEvent(QResizeEvent*) override {
    const bool row = fitsInRow(width());
    int x = 0, y = 0;
    for (QPushButton* button : m_buttons) {
      const QSize hint = button->sizeHint();
      button->setGeometry(x, y, hint.width(), hint.height());
      if (row)
        x += hint.width() + kSpacing;
      else
        y += hint.height() + kSpacing;
    }
  }

private:
  static constexpr int kSpacing = 12;
  // A width even one unit short of the full one-row width stacks every button.
  bool fitsInRow(int width) const { return sizeHint().width() <= width; }

  std::vector<QPushButton*> m_buttons;
};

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
      "#access-problem-buttons { background: transparent; }"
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
  // Plain text with mouse selection: any markup in the message is shown literally, and the text
  // can be selected.
  m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(m_messageLabel);

  auto* buttons = new ButtonWrap(card);
  if (m_retry) {
    m_retryButton = new QPushButton(QStringLiteral("Retry access check"), card);
    m_retryButton->setObjectName(QStringLiteral("retry-access-check"));
    m_retryButton->setCursor(Qt::PointingHandCursor);
    connect(m_retryButton, &QPushButton::clicked, this, [this] {
      // The action may replace this card; run a copy.
      auto retry = m_retry;
      retry();
    });
    buttons->addButton(m_retryButton);
  }
  auto* signOut = new QPushButton(QStringLiteral("Sign out"), card);
  signOut->setObjectName(QStringLiteral("sign-out"));
  signOut->setCursor(Qt::PointingHandCursor);
  // Sign-out is offered whether or not a retry exists, and the handler captures nothing of the
  // card.
  connect(signOut, &QPushButton::clicked, this, [] { signOutAdmin(); });
  buttons->addButton(signOut);
  column->addWidget(buttons);
  // The stretch keeps icon, message and buttons at the top when the card gets more height than
  // they need.
  column->addStretch(1);
}

QString AccessProblemCard::message() const { return m_messageLabel->text(); }

bool AccessProblemCard::hasRetry() const { return m_retryButton != nullptr; }

}  // namespace velmora
