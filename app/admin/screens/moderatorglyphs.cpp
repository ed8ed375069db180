/*
 * Renders one glyph of the material icon font into a transparent pixmap sized for the screen's
 * device pixel ratio; icon adds a normal copy and a dimmed copy for the disabled state.
 */
#include "moderatorglyphs.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include "materialicons.h"

namespace velmora::moderator_glyphs {

QPixmap pixmap(char16_t codePoint, const QColor& color, int pixelSize) {
  loadMaterialIconFont();
  const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  // Physical size is logical size times the ratio: 22 px at 2.0 gives a 44 by 44 pixmap, drawn in
  // 22 logical pixels.
  QPixmap result(QSize(pixelSize, pixelSize) * dpr);
  result.setDevicePixelRatio(dpr);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(materialIconFont(pixelSize));
  painter.setPen(color);
  painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, QString(QChar(codePoint)));
  return result;
}

QIcon icon(char16_t codePoint, const QColor& color, int pixelSize) {
  QIcon result;
  result.addPixmap(pixmap(codePoint, color, pixelSize), QIcon::Normal);
  QColor dimmed = color;
  // The disabled copy is the same glyph at 38% opacity.
  dimmed.setAlphaF(0.38);
  result.addPixmap(pixmap(codePoint, dimmed, pixelSize), QIcon::Disabled);
  return result;
}

}  // namespace velmora::moderator_glyphs
