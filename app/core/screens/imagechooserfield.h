#pragma once
// A labelled image field: preview, status text, "Clear image" and "Choose
// image". The image lives as text (a data URL) in a console-state text field.

#include <functional>

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

class QLabel;
class QPushButton;

namespace velmora {

class ElidingLabel;
class TextField;

class ImageChooserField final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ImageChooserField)

public:
  static constexpr int kPreviewWidth = 96;
  static constexpr int kPreviewHeight = 72;

  enum class Preview { empty, undecodable, image };

  ImageChooserField(TextField* controller, QString label, std::function<void()> onChoose, QWidget* parent = nullptr);

  Preview preview() const { return m_preview; }
  QString statusText() const;
  // Hidden while there is no image text.
  QPushButton* clearButton() const { return m_clear; }
  QPushButton* chooseButton() const { return m_choose; }

private:
  void rebuild();

  QPointer<TextField> m_controller;
  std::function<void()> m_onChoose;
  Preview m_preview = Preview::empty;
  QLabel* m_previewBox = nullptr;
  ElidingLabel* m_status = nullptr;
  QPushButton* m_clear = nullptr;
  QPushButton* m_choose = nullptr;
};

}  // namespace velmora
