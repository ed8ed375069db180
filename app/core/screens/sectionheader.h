#pragma once
// The head of a section page: the section's icon, title and subtitle.

#include <QtWidgets/QWidget>

#include "adminsection.h"

namespace velmora {

class SectionHeader final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SectionHeader)

public:
  explicit SectionHeader(AdminSection section, QWidget* parent = nullptr);
};

}  // namespace velmora
