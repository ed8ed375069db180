#pragma once
// The amber warning card shown when the cloud start-up failed.

#include <QtWidgets/QFrame>

namespace velmora {

class CloudNotReadyCard final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CloudNotReadyCard)

public:
  static constexpr const char* kText =
      "Firebase is not ready on this build. Rebuild after Firebase configuration is written.";

  explicit CloudNotReadyCard(QWidget* parent = nullptr);
};

}  // namespace velmora
