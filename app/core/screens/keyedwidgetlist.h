#pragma once
// The rows of a live list, kept by key in a box layout. Each new delivery
// names its keys in order: a row whose key stays is kept (and told of its
// new delivery, which it may ignore when nothing it shows changed), a new
// key gets a new row at its place, and the row of a key that left goes.
// Rows that keep their relative order are not touched in the layout, so a
// delivery in which one document changed costs that document's row alone,
// and the focus, the scroll position and any stream a row holds stay.

#include <functional>
#include <vector>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QBoxLayout;
class QWidget;

namespace velmora {

class KeyedWidgetList final {
public:
  // The rows stand in `layout` from item `firstIndex` on, one after the
  // other; items before and after them are not the list's.
  explicit KeyedWidgetList(QBoxLayout* layout, int firstIndex = 0);
  ~KeyedWidgetList();
  KeyedWidgetList(const KeyedWidgetList&) = delete;
  KeyedWidgetList& operator=(const KeyedWidgetList&) = delete;

  // `make(i)` builds the row of keys[i] (parented by the caller); `update(row, i)`
  // hands a kept row its new delivery. Keys are unique.
  void reconcile(const QStringList& keys, const std::function<QWidget*(qsizetype index)>& make,
                 const std::function<void(QWidget* row, qsizetype index)>& update);
  // Takes every row away.
  void clear();

  // The rows in their order on screen.
  const std::vector<QWidget*>& rows() const { return m_rows; }
  qsizetype size() const { return qsizetype(m_rows.size()); }
  bool isEmpty() const { return m_rows.empty(); }
  // The row of `key`, or null.
  QWidget* row(const QString& key) const;
  QString keyAt(qsizetype index) const { return m_keys.value(index); }

private:
  void removeRow(QWidget* row);

  QPointer<QBoxLayout> m_layout;
  int m_firstIndex = 0;
  QStringList m_keys;
  std::vector<QWidget*> m_rows;
  QHash<QString, QPointer<QWidget>> m_byKey;
};

}  // namespace velmora
