#pragma once
// The modal text dialog of a rename: one text field that starts with the
// current text and takes focus, "Cancel" and "Save". Save runs the caller's
// save action with the trimmed text (an empty one too) while both actions
// are disabled and the second reads "Saving..."; the dialog closes when the
// save succeeds. A failed save shows its text in the page's message bar and
// enables the actions again, the dialog staying open.

#include <functional>

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;

namespace velmora {

using TextSaveAction = std::function<QCoro::Task<void>(QString)>;

class HomeSectionTextDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HomeSectionTextDialog)

public:
  HomeSectionTextDialog(const QString& title, const QString& initial, TextSaveAction save, QWidget* parent);
  ~HomeSectionTextDialog() override;

  bool isSaving() const { return m_saving; }
  QLineEdit* field() const { return m_field; }
  // Escape does not close the dialog while a save runs.
  void reject() override;

private:
  QCoro::Task<void> runSave();
  void setSaving(bool saving);

  TextSaveAction m_save;
  QLineEdit* m_field = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_saveButton = nullptr;
  bool m_saving = false;
};

// Shows the dialog over `context` and completes when it has closed; the
// dialog and its text field are released then.
QCoro::Task<void> promptForText(QWidget* context, QString initial, TextSaveAction save, QString title);

}  // namespace velmora
