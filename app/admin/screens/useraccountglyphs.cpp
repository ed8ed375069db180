/*
 * Makes and updates the icon-font labels of the users section: glyphLabel builds a fixed square
 * label and passes the glyph and colour to setGlyph, which later calls reuse to change them.
 */
#include "useraccountglyphs.h"

#include <QtWidgets/QLabel>

#include "materialicons.h"

namespace velmora::account_glyphs {

QLabel* glyphLabel(char16_t glyph, const QColor& color, int pixelSize, QWidget* parent, int boxSize) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(materialIconFont(pixelSize));
  label->setAlignment(Qt::AlignCenter);
  // A box size of 0 or less makes the square the glyph's pixel size.
  const int side = boxSize > 0 ? boxSize : pixelSize;
  label->setFixedSize(side, side);
  setGlyph(label, glyph, color);
  return label;
}

void setGlyph(QLabel* label, char16_t glyph, const QColor& color) {
  label->setText(QString(QChar(glyph)));
  // The code point is also stored as the int property "glyph", and the colour is set in both the
  // palette and the style sheet.
  label->setProperty("glyph", static_cast<int>(glyph));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
}

}  // namespace velmora::account_glyphs
