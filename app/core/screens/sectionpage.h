#pragma once
// A pushed section page: an app bar with the section's title and a back
// control, then a scrolling list with the section's header and its body.

#include <QtWidgets/QWidget>

#include "adminsection.h"

class QScrollArea;
class QToolButton;

namespace velmora {

class MessageBarHost;

class SectionPage final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SectionPage)

public:
  static constexpr int kMargin = 20;
  static constexpr int kHeaderGap = 16;

  // Takes ownership of `body`.
  SectionPage(AdminSection section, QWidget* body, QWidget* parent = nullptr);

  AdminSection section() const { return m_section; }
  QWidget* body() const { return m_body; }
  QToolButton* backButton() const { return m_back; }
  MessageBarHost* messageBarHost() const { return m_messages; }

  // Called once the page shows: the focus goes to the first field or control
  // of the body as soon as the body has one (its session check and its data
  // may come later) and rests on the page until then, off the back arrow.
  // The operator moving the focus meanwhile ends the wait.
  void takeOpeningFocus();

Q_SIGNALS:
  // The back control was used; the console closes the page.
  void closeRequested();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void focusBody();
  void endOpeningFocus();

  AdminSection m_section;
  QWidget* m_body = nullptr;
  QToolButton* m_back = nullptr;
  MessageBarHost* m_messages = nullptr;
  bool m_openingFocus = false;
  bool m_focusQueued = false;
};

}  // namespace velmora
