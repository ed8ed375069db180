/*
 * Builds one label-and-count line: the label takes the free width and wraps, and the count,
 * formatted with QString::number, sits right-aligned and vertically centred in bold accent colour.
 */
#include "uploadstatrow.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "studiotheme.h"

namespace velmora {

UploadStatRow::UploadStatRow(const QString& label, qint64 count, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("uploadStatRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(12);
  m_label = new QLabel(label, this);
  m_label->setTextFormat(Qt::PlainText);
  m_label->setWordWrap(true);
  row->addWidget(m_label, 1);
  m_count = new QLabel(QString::number(count), this);
  m_count->setObjectName(QStringLiteral("uploadStatCount"));
  m_count->setTextFormat(Qt::PlainText);
  m_count->setFont(studioFont(15, QFont::Bold));
  m_count->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(QColor::fromRgba(studio_colors::accent).name()));
  row->addWidget(m_count, 0, Qt::AlignRight | Qt::AlignVCenter);
}

// Both getters return the labels' current text, so countText gives the number as shown, e.g.
// "1024" for 1024.
QString UploadStatRow::label() const { return m_label->text(); }
QString UploadStatRow::countText() const { return m_count->text(); }

}  // namespace velmora
