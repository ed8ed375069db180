/*
 * Draws the console's logo. The constructor fixes the widget's size, loads the asset into m_image
 * and attaches an accent glow. paintEvent clips to a rounded rectangle, then either scales the
 * loaded pixmap into it or, when loading failed, fills an accent gradient with a centred icon
 * glyph.
 */
#include "studiologo.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsDropShadowEffect>

#include "assetfolder.h"
#include "materialicons.h"
#include "studiotheme.h"

namespace velmora {

StudioLogo::StudioLogo(QWidget* parent) : QWidget(parent) {
  setFixedSize(kSize, kSize);
  setObjectName(QStringLiteral("studioLogo"));
  m_image.load(assetFilePath(QString::fromLatin1(kAssetKey)));

  // An offset of 0,0 spreads the glow evenly on every side. An alpha of 0.55 lets part of the
  // background show through it.
  auto* glow = new QGraphicsDropShadowEffect(this);
  glow->setBlurRadius(22);
  glow->setOffset(0, 0);
  QColor accent = QColor::fromRgba(studio_colors::accent);
  accent.setAlphaF(0.55f);
  glow->setColor(accent);
  setGraphicsEffect(glow);
}

void StudioLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  // The clip set here also bounds the pixmap, so a square asset gets the same rounded corners as
  // the gradient.
  clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  painter.setClipPath(clip);
  if (!m_image.isNull()) {
    painter.drawPixmap(rect(), m_image);
    return;
  }
  QLinearGradient gradient(0, 0, width(), 0);
  gradient.setColorAt(0, QColor::fromRgba(studio_colors::accent));
  gradient.setColorAt(1, QColor::fromRgba(studio_colors::logoGradientEnd));
  painter.fillPath(clip, gradient);
  painter.setFont(materialIconFont(28));
  painter.setPen(QColor::fromRgba(studio_colors::screenBackground));
  painter.drawText(rect(), Qt::AlignCenter, materialIconText(QStringLiteral("movie_filter")));
}

}  // namespace velmora
