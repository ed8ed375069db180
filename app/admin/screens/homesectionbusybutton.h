#pragma once
// A push button with an icon that, while its action runs, is disabled, reads
// its busy label and shows a small progress circle in place of its icon.

#include <QtGui/QIcon>
#include <QtWidgets/QPushButton>

namespace velmora {

class ProgressSpinner;

class HomeSectionBusyButton final : public QPushButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HomeSectionBusyButton)

public:
  // `busyText` empty: the label stays while busy.
  HomeSectionBusyButton(const QString& text, const QIcon& icon, const QString& busyText, QWidget* parent = nullptr);

  void setBusy(bool busy);
  bool isBusy() const { return m_busy; }
  ProgressSpinner* spinner() const { return m_spinner; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void placeSpinner();

  QString m_text;
  QString m_busyText;
  QIcon m_icon;
  bool m_busy = false;
  ProgressSpinner* m_spinner = nullptr;
};

}  // namespace velmora
