#pragma once
// The console's logo: the asset image in a 52x52 box with rounded corners and
// a soft accent glow, or an accent gradient with a dark icon when the asset
// cannot be loaded.

#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

namespace velmora {

class StudioLogo final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StudioLogo)

public:
  static constexpr int kSize = 52;
  static constexpr int kRadius = 16;
  static constexpr const char* kAssetKey = "assets/images/app_logo.png";

  explicit StudioLogo(QWidget* parent = nullptr);

  // False when the asset could not be loaded and the gradient is shown.
  bool showsAsset() const { return !m_image.isNull(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QPixmap m_image;
};

}  // namespace velmora
