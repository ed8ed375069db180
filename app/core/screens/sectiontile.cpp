/*
 * Builds one section's card: a frame with the standard panel decoration, a rounded icon box, and
 * the title and subtitle centred vertically by stretches, with a More button at the end. Clicking
 * More calls the onMore callback, which SectionNavigator uses to open the section. Icons marked
 * for mirroring are drawn as a mirrored pixmap in right-to-left layouts, and the More arrow is
 * mirrored there as well.
 */
#include "sectiontile.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "colorscheme.h"
#include "elidinglabel.h"
#include "materialicons.h"
#include "paneldecoration.h"
#include "studiotheme.h"

namespace velmora {

SectionTile::SectionTile(AdminSection section, std::function<void()> onMore, QWidget* parent)
    : QFrame(parent), m_section(section), m_onMore(std::move(onMore)) {
  const AdminSectionInfo& info = adminSectionInfo(section);
  // The name is set before applyTo, so the decoration's rule selects sectionTile instead of the
  // fallback panel name.
  setObjectName(QStringLiteral("sectionTile"));
  buildPanelDecoration().applyTo(this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 18, 18, 18);
  row->setSpacing(0);

  auto* iconBox = new QLabel(this);
  iconBox->setObjectName(QStringLiteral("sectionTileIcon"));
  iconBox->setFixedSize(48, 48);
  iconBox->setAlignment(Qt::AlignCenter);
  iconBox->setFont(materialIconFont(24));
  iconBox->setText(materialIconText(info.iconName));
  // The selector limits this rule to the icon label itself.
  iconBox->setStyleSheet(QStringLiteral("QLabel#sectionTileIcon { background: %1; border-radius: 14px; color: %2; }")
                             .arg(QColor::fromRgba(studio_colors::tileIconFill).name(),
                                  QColor::fromRgba(studio_colors::accent).name()));
  // The mirrored pixmap replaces the glyph text set above.
  if (info.iconMirroredInRtl && layoutDirection() == Qt::RightToLeft) {
    // A label cannot mirror a glyph; draw it as a mirrored pixmap instead.
    iconBox->setPixmap(materialIcon(info.iconName, QColor::fromRgba(studio_colors::accent), 24, true).pixmap(24, 24));
  }
  row->addWidget(iconBox, 0, Qt::AlignVCenter);
  row->addSpacing(14);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addStretch(1);  // the texts sit together in the middle of a tall grid tile
  auto* title = new QLabel(info.title, this);
  title->setObjectName(QStringLiteral("sectionTileTitle"));
  title->setTextFormat(Qt::PlainText);
  title->setFont(studioFont(18, QFont::Black));
  title->setStyleSheet(QStringLiteral("background: transparent;"));
  texts->addWidget(title);
  // Long subtitles are cut to at most 4 lines, ending in an ellipsis.
  auto* subtitle = new ElidingLabel(info.subtitle, 4, this);
  subtitle->setObjectName(QStringLiteral("sectionTileSubtitle"));
  subtitle->setColor(QColor::fromRgba(studio_colors::mutedText));
  texts->addWidget(subtitle);
  texts->addStretch(1);
  row->addLayout(texts, 1);
  row->addSpacing(10);

  m_more = new QPushButton(QStringLiteral("More"), this);
  m_more->setObjectName(QStringLiteral("sectionTileMore"));
  m_more->setProperty("variant", QStringLiteral("tonal"));
  m_more->setCursor(Qt::PointingHandCursor);
  // The forward arrow is mirrored in right-to-left layouts, so it points in the reading direction.
  m_more->setIcon(materialIcon(QStringLiteral("arrow_forward"),
                               QColor::fromRgba(kStudioColorScheme.onSecondaryContainer), 18,
                               layoutDirection() == Qt::RightToLeft));
  connect(m_more, &QPushButton::clicked, this, [this] {
    // An empty callback makes the button do nothing.
    if (m_onMore) m_onMore();
  });
  row->addWidget(m_more, 0, Qt::AlignVCenter);
}

}  // namespace velmora
