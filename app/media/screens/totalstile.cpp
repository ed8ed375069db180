/*
 * A framed tile built on a vertical layout that holds a muted caption label above a large count
 * label. setCount stores the count in m_count and writes it as text into the count label. The
 * constructor ends with setCount, so the stored value and the shown text start out the same.
 */
#include "totalstile.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "studiotheme.h"

namespace velmora {

TotalsTile::TotalsTile(const QString& label, int count, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("totalsTile"));
  setMinimumWidth(kMinWidth);
  // A fixed vertical policy keeps the tile at its hinted height when the row around it is taller.
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  // The selectors match only the object named "totalsTile", so the border reaches no child frame.
  // The second rule clears the background and border of the labels inside it.
  setStyleSheet(QStringLiteral("QFrame#totalsTile { background: rgb(11, 18, 32); border: 1px solid rgb(38, 50, 71);"
                               " border-radius: 16px; }"
                               "QFrame#totalsTile QLabel { background: transparent; border: none; }"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(2);
  m_label = new QLabel(label, this);
  m_label->setObjectName(QStringLiteral("totalsTileLabel"));
  // Plain text format keeps a caption that contains markup characters from being shown as rich
  // text.
  m_label->setTextFormat(Qt::PlainText);
  m_label->setFont(studioFont(12, QFont::DemiBold));
  m_label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(studio_colors::mutedText).name()));
  column->addWidget(m_label);
  m_countLabel = new QLabel(this);
  m_countLabel->setObjectName(QStringLiteral("totalsTileCount"));
  m_countLabel->setTextFormat(Qt::PlainText);
  m_countLabel->setFont(studioFont(24, QFont::Black));
  column->addWidget(m_countLabel);
  setCount(count);
}

QString TotalsTile::label() const { return m_label->text(); }

void TotalsTile::setCount(int count) {
  m_count = count;
  m_countLabel->setText(QString::number(count));
}

}  // namespace velmora
