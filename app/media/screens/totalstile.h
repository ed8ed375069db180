#pragma once
// One tile of the media library's totals row: a muted label above a count in
// large bold digits, in a small frame at least 112 logical pixels wide.

#include <QtWidgets/QFrame>

class QLabel;

namespace velmora {

class TotalsTile final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TotalsTile)

public:
  static constexpr int kMinWidth = 112;

  TotalsTile(const QString& label, int count, QWidget* parent = nullptr);

  QString label() const;
  int count() const { return m_count; }
  void setCount(int count);

private:
  QLabel* m_label;
  QLabel* m_countLabel;
  int m_count = 0;
};

}  // namespace velmora
