#pragma once
// The confirmation before a media item is deleted: "Cancel" answers false,
// the filled "Delete" answers true; closing it any other way answers nothing
// (finished with no answer).

#include <QtWidgets/QDialog>

class QPushButton;

namespace velmora {

class MediaLibraryDeleteDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MediaLibraryDeleteDialog)

public:
  enum Answer { noAnswer = 0, cancelled = 1, confirmed = 2 };

  MediaLibraryDeleteDialog(const QString& title, QWidget* parent);

  QPushButton* cancelButton() const { return m_cancel; }
  QPushButton* deleteButton() const { return m_delete; }
  QString contentText() const;

private:
  QPushButton* m_cancel;
  QPushButton* m_delete;
  QString m_content;
};

}  // namespace velmora
