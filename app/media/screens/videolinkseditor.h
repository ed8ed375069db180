#pragma once
// A list of source links, one input per link, over one multi-line field of
// the media form that holds the links one per line (watchLinks or
// downloadLinks). Each row is tied to its own link field, so removing a row
// leaves the caret and selection of the others where they were.

#include <memory>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QPushButton;
class QVBoxLayout;

namespace velmora {

}  // namespace velmora
#include "core/textfield.h"
namespace velmora {
class VideoLinksEditorState;

class VideoLinksEditor final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(VideoLinksEditor)

public:
  VideoLinksEditor(QString key, TextField* parentField, QString heading, QString itemLabel, QString addLabel,
                   QWidget* parent = nullptr);
  ~VideoLinksEditor() override;

  QString key() const { return objectName(); }
  VideoLinksEditorState& state() const { return *m_state; }
  // A new parent field builds the rows from it; the same one changes nothing.
  void setParentField(TextField* parentField);

  // The rows' inputs and remove buttons, in order.
  QList<QWidget*> linkInputs() const;
  QList<QWidget*> removeButtons() const;
  QPushButton* addButton() const { return m_add; }

private:
  struct Row {
    QPointer<QWidget> card;
    QPointer<TextField> field;
  };
  void syncRows();
  QWidget* buildRow(TextField* field);

  QString m_itemLabel;
  std::unique_ptr<VideoLinksEditorState> m_state;
  QVBoxLayout* m_rowsLayout = nullptr;
  QList<Row> m_rows;
  QPushButton* m_add = nullptr;
};

}  // namespace velmora
