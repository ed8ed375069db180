#pragma once
// Paints one result row of the media library (title, two-line subtitle, the
// "Edit" and "Delete" icon buttons) and turns clicks on those buttons into
// signals. Rows are painted, not built as widgets, so a list of thousands of
// rows costs only the rows in view.

#include <functional>

#include <QtWidgets/QStyledItemDelegate>

#include "medialibrarystate.h"

namespace velmora {

class MediaLibraryRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MediaLibraryRowDelegate)

public:
  static constexpr int kRowHeight = 84;
  static constexpr int kButtonSize = 36;

  enum class Button { none, edit, remove };

  // `actionsOf` answers the buttons of a row as they stand now.
  MediaLibraryRowDelegate(const MediaLibraryModel* model,
                          std::function<MediaLibraryRowActions(const MediaLibraryRow&)> actionsOf,
                          QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // Where a button of the row drawn in `rowRect` sits ("Delete" rightmost,
  // "Edit" before it; "Edit" moves right when "Delete" is not shown).
  static QRect buttonRect(const QRect& rowRect, Button button, bool deleteShown);
  // The title as a row `width` wide shows it: whole, or cut in the middle.
  static QString shownTitle(const QString& title, int width);
  // The button under `pos` of a row, or none.
  Button buttonAt(const QRect& rowRect, const QPoint& pos, const MediaLibraryRowActions& actions) const;

Q_SIGNALS:
  void editClicked(int row);
  void deleteClicked(int row);

private:
  const MediaLibraryModel* m_model;
  std::function<MediaLibraryRowActions(const MediaLibraryRow&)> m_actionsOf;
  QPersistentModelIndex m_hoverIndex;
  Button m_hoverButton = Button::none;
  QPersistentModelIndex m_pressIndex;
  Button m_pressButton = Button::none;
};

}  // namespace velmora
