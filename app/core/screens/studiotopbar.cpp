/*
 * Builds the console's top bar from two child widgets in one QBoxLayout. The brand block (logo,
 * title, tagline) stretches, and the actions block (status chip and, when the cloud is ready, Sign
 * out) keeps its fixed size. resizeEvent compares the layout width with kRowMinWidth and calls
 * arrange only when the result flips. arrange switches the box between a row and a column, and
 * m_row keeps the current direction.
 */
#include "studiotopbar.h"

#include <qcoro/qcorotask.h>

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "colorscheme.h"
#include "elidinglabel.h"
#include "layoutwidth.h"
#include "materialicons.h"
#include "staffsessionscope.h"
#include "studiologo.h"
#include "studiotheme.h"

namespace velmora {

namespace {

// Returns the chip and hands back its text label through labelOut, which the caller keeps for
// statusText. The tint is accent when cloudReady and amber otherwise, and it colours the
// background, the border and the icon.
QWidget* buildStatusChip(bool cloudReady, QLabel** labelOut, QWidget* parent) {
  auto* chip = new QFrame(parent);
  chip->setObjectName(QStringLiteral("statusChip"));
  const QColor tint = QColor::fromRgba(cloudReady ? studio_colors::accent : studio_colors::amber);
  // The alphas 26 and 90 are on rgba()'s 0 to 255 scale, which gives a faint fill and a stronger
  // border in the same hue.
  chip->setStyleSheet(QStringLiteral("QFrame#statusChip { background: rgba(%1, %2, %3, 26); border: 1px solid "
                                     "rgba(%1, %2, %3, 90); border-radius: 8px; }")
                          .arg(tint.red())
                          .arg(tint.green())
                          .arg(tint.blue()));
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(10, 6, 12, 6);
  row->setSpacing(8);
  auto* icon = new QLabel(chip);
  icon->setObjectName(QStringLiteral("statusIcon"));
  icon->setFont(materialIconFont(18));
  icon->setText(materialIconText(cloudReady ? QStringLiteral("cloud_done") : QStringLiteral("cloud_off")));
  icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(tint.name()));
  icon->setFixedSize(18, 18);
  row->addWidget(icon);
  auto* label = new QLabel(cloudReady ? QStringLiteral("Firestore ready") : QStringLiteral("Config needed"), chip);
  label->setObjectName(QStringLiteral("statusLabel"));
  label->setFont(studioFont(14, QFont::DemiBold));
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                           .arg(QColor::fromRgba(kStudioColorScheme.onSurface).name()));
  row->addWidget(label);
  *labelOut = label;
  return chip;
}

}  // namespace

StudioTopBar::StudioTopBar(bool cloudReady, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("studioTopBar"));

  m_brand = new QWidget(this);
  m_brand->setObjectName(QStringLiteral("topBarBrand"));
  auto* brandRow = new QHBoxLayout(m_brand);
  brandRow->setContentsMargins(0, 0, 0, 0);
  brandRow->setSpacing(14);
  brandRow->addWidget(new StudioLogo(m_brand), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new ElidingLabel(QStringLiteral("Velmora Studio"), 2, m_brand);
  title->setObjectName(QStringLiteral("topBarTitle"));
  title->setFont(studioFont(26, QFont::Black));
  texts->addWidget(title);
  auto* tagline = new ElidingLabel(QStringLiteral("Add movies and episodes with Telegram links"), 2, m_brand);
  tagline->setObjectName(QStringLiteral("topBarTagline"));
  tagline->setColor(QColor::fromRgba(studio_colors::mutedText));
  texts->addWidget(tagline);
  brandRow->addLayout(texts, 1);

  m_actions = new QWidget(this);
  m_actions->setObjectName(QStringLiteral("topBarActions"));
  // The fixed size policy keeps the chip and the button at their size hints, so in a row only the
  // brand block takes spare width.
  m_actions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* actionsRow = new QHBoxLayout(m_actions);
  actionsRow->setContentsMargins(0, 0, 0, 0);
  actionsRow->setSpacing(8);
  actionsRow->addWidget(buildStatusChip(cloudReady, &m_statusLabel, m_actions));
  if (cloudReady) {
    m_signOut = new QPushButton(QStringLiteral("Sign out"), m_actions);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    m_signOut->setProperty("variant", QStringLiteral("outlined"));
    m_signOut->setIcon(materialIcon(QStringLiteral("logout"), QColor::fromRgba(kStudioColorScheme.primary), 18));
    m_signOut->setCursor(Qt::PointingHandCursor);
    // The lambda ignores clicked's checked flag. With this widget as the context object, the
    // connection ends when the bar is destroyed.
    connect(m_signOut, &QPushButton::clicked, this, [] { signOutAdmin(); });
    actionsRow->addWidget(m_signOut);
  }

  m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(12);
  m_layout->addWidget(m_brand, 1);
  m_layout->addWidget(m_actions, 0);
  // The bar starts as a row; the first resize turns it into a column when the bar is narrower than
  // kRowMinWidth.
  arrange(true);
}

QString StudioTopBar::statusText() const { return m_statusLabel->text(); }

void StudioTopBar::arrange(bool row) {
  m_row = row;
  m_layout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // In a column the actions sit at the top left under the brand; in a row they are centred
  // vertically beside it.
  m_layout->setAlignment(m_actions, row ? Qt::AlignVCenter : (Qt::AlignLeft | Qt::AlignTop));
}

void StudioTopBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A width of 560 or more gives a row and 559 or less a column. For example, shrinking from 600
  // to 500 sets row to false, and arrange runs once.
  const bool row = layoutWidth(this) >= kRowMinWidth;
  if (row != m_row) arrange(row);
}

}  // namespace velmora
