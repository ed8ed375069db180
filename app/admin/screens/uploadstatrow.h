#pragma once
// One line of the moderator upload totals: the label taking the free width,
// the count in bold in the accent colour on the right.

#include <QtWidgets/QWidget>

class QLabel;

namespace velmora {

class UploadStatRow final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(UploadStatRow)

public:
  UploadStatRow(const QString& label, qint64 count, QWidget* parent = nullptr);

  QString label() const;
  QString countText() const;

private:
  QLabel* m_label;
  QLabel* m_count;
};

}  // namespace velmora
