#pragma once
// The panel below the warning card that tells staff to configure the cloud
// before signing in.

#include <QtWidgets/QFrame>

namespace velmora {

class CloudSetupNotice final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CloudSetupNotice)

public:
  static constexpr const char* kText = "Configure Firebase before signing in to Studio.";

  explicit CloudSetupNotice(QWidget* parent = nullptr);
};

}  // namespace velmora
