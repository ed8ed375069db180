#pragma once
// A single-line text field bound to a console-state text field, with its
// label floating on the outlined border (corner radius 4) once the field has
// text (typed or set from code) or focus, and inside the field otherwise.
// No hint, no validation.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLabel;
class QLineEdit;

namespace velmora {

class TextField;

class LabeledTextField final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LabeledTextField)

public:
  LabeledTextField(TextField* controller, const QString& label, QWidget* parent = nullptr);

  QLineEdit* lineEdit() const { return m_edit; }
  QString label() const;
  // Whether the label sits on the border (text present or focus).
  bool labelFloats() const { return m_floats; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void placeLabel();

  QPointer<TextField> m_controller;
  QLineEdit* m_edit = nullptr;
  QLabel* m_label = nullptr;
  bool m_floats = false;
};

// The form's text field: `controller` stays owned by the console state.
LabeledTextField* buildLabeledTextField(TextField* controller, const QString& label, QWidget* parent = nullptr);

}  // namespace velmora
