/*
 * Builds the amber warning card: a rounded frame tinted from the theme's amber colour, holding one
 * wrapping plain-text label.
 */
#include "cloudnotreadycard.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "studiotheme.h"

namespace velmora {

CloudNotReadyCard::CloudNotReadyCard(QWidget* parent) : QFrame(parent) {
  // The object name limits the frame rule of the style sheet to this card, so frames placed inside
  // it are not restyled.
  setObjectName(QStringLiteral("cloudNotReadyCard"));
  const QColor amber = QColor::fromRgba(studio_colors::amber);
  // Fill at about 13 %, border at 40 % of the amber.
  setStyleSheet(QStringLiteral("QFrame#cloudNotReadyCard { background: rgba(%1, %2, %3, 33); border: 1px solid "
                               "rgba(%1, %2, %3, 102); border-radius: 18px; }"
                               "QLabel { color: rgb(255, 228, 170); background: transparent; }")
                    .arg(amber.red())
                    .arg(amber.green())
                    .arg(amber.blue()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  auto* label = new QLabel(QString::fromUtf8(kText), this);
  label->setWordWrap(true);
  // Plain text, so the message is never read as rich-text markup.
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
}

}  // namespace velmora
