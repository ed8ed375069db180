#pragma once
// The console's top bar: logo, title and tagline, the cloud status chip and,
// when the cloud is ready, "Sign out". One row at 560 logical pixels or more,
// a column below.

#include <QtWidgets/QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace velmora {

class ElidingLabel;
class StudioLogo;

class StudioTopBar final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StudioTopBar)

public:
  static constexpr int kRowMinWidth = 560;

  explicit StudioTopBar(bool cloudReady, QWidget* parent = nullptr);

  bool isRow() const { return m_row; }
  QString statusText() const;
  // Null when the cloud is not ready.
  QPushButton* signOutButton() const { return m_signOut; }
  QWidget* brand() const { return m_brand; }
  QWidget* actions() const { return m_actions; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void arrange(bool row);

  QBoxLayout* m_layout = nullptr;
  QWidget* m_brand = nullptr;
  QWidget* m_actions = nullptr;
  QLabel* m_statusLabel = nullptr;
  QPushButton* m_signOut = nullptr;
  bool m_row = true;
};

}  // namespace velmora
