/*
 * Builds the setup notice: a frame with the shared panel decoration, holding one wrapping
 * plain-text label.
 */
#include "cloudsetupnotice.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "paneldecoration.h"

namespace velmora {

CloudSetupNotice::CloudSetupNotice(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("cloudSetupNotice"));
  buildPanelDecoration().applyTo(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 18);
  auto* label = new QLabel(QString::fromUtf8(kText), this);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  // A transparent label lets the panel's decoration show behind the text.
  label->setStyleSheet(QStringLiteral("background: transparent;"));
  layout->addWidget(label);
}

}  // namespace velmora
