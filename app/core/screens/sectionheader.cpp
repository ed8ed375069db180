/*
 * Builds a row with the section's accent icon, then a column holding its title and subtitle, all
 * taken from adminSectionInfo. Icons marked for mirroring are drawn as a mirrored pixmap in
 * right-to-left layouts. Otherwise the icon is a font glyph coloured by a style sheet. Both texts
 * wrap and are shown as plain text.
 */
#include "sectionheader.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "materialicons.h"
#include "studiotheme.h"

namespace velmora {

SectionHeader::SectionHeader(AdminSection section, QWidget* parent) : QWidget(parent) {
  const AdminSectionInfo& info = adminSectionInfo(section);
  setObjectName(QStringLiteral("sectionHeader"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("sectionHeaderIcon"));
  const QColor accent = QColor::fromRgba(studio_colors::accent);
  // A glyph set as label text cannot be flipped, so a mirrored icon is rendered to a pixmap.
  if (info.iconMirroredInRtl && layoutDirection() == Qt::RightToLeft) {
    icon->setPixmap(materialIcon(info.iconName, accent, 24, true).pixmap(24, 24));
  } else {
    icon->setFont(materialIconFont(24));
    icon->setText(materialIconText(info.iconName));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
  }
  // Top-aligned so the icon stays beside the first title line when the title wraps.
  row->addWidget(icon, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* title = new QLabel(info.title, this);
  title->setObjectName(QStringLiteral("sectionHeaderTitle"));
  // Plain text so a title is never read as markup.
  title->setTextFormat(Qt::PlainText);
  title->setFont(studioFont(24, QFont::Black));
  title->setWordWrap(true);
  texts->addWidget(title);
  auto* subtitle = new QLabel(info.subtitle, this);
  subtitle->setObjectName(QStringLiteral("sectionHeaderSubtitle"));
  subtitle->setTextFormat(Qt::PlainText);
  subtitle->setWordWrap(true);
  subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(studio_colors::mutedText).name()));
  texts->addWidget(subtitle);
  // The stretch factor gives the texts all the width the icon leaves.
  row->addLayout(texts, 1);
}

}  // namespace velmora
