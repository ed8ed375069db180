#pragma once
// One section of the navigator: icon, title, subtitle and the "More" button
// that opens it. Only the button reacts.

#include <functional>

#include <QtWidgets/QFrame>

#include "adminsection.h"

class QPushButton;

namespace velmora {

class SectionTile final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SectionTile)

public:
  SectionTile(AdminSection section, std::function<void()> onMore, QWidget* parent = nullptr);

  AdminSection section() const { return m_section; }
  QPushButton* moreButton() const { return m_more; }

private:
  AdminSection m_section;
  std::function<void()> m_onMore;
  QPushButton* m_more = nullptr;
};

}  // namespace velmora
