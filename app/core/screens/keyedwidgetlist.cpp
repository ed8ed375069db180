#include "keyedwidgetlist.h"

#include <algorithm>

#include <QtCore/QSet>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWidget>

#include "shownscreen.h"

namespace velmora {

namespace {

// Positions (into `sequence`) of one longest strictly increasing run, in order.
std::vector<qsizetype> longestIncreasing(const std::vector<qsizetype>& sequence) {
  std::vector<qsizetype> tails;  // position of the smallest tail of each length
  std::vector<qsizetype> previous(sequence.size(), -1);
  for (qsizetype i = 0; i < qsizetype(sequence.size()); ++i) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), sequence[size_t(i)],
                                     [&](qsizetype tail, qsizetype value) { return sequence[size_t(tail)] < value; });
    if (at != tails.begin()) previous[size_t(i)] = *(at - 1);
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<qsizetype> run(tails.size());
  qsizetype i = tails.empty() ? -1 : tails.back();
  for (auto out = run.rbegin(); out != run.rend(); ++out) {
    *out = i;
    i = previous[size_t(i)];
  }
  return run;
}

}  // namespace

KeyedWidgetList::KeyedWidgetList(QBoxLayout* layout, int firstIndex) : m_layout(layout), m_firstIndex(firstIndex) {}

KeyedWidgetList::~KeyedWidgetList() = default;

QWidget* KeyedWidgetList::row(const QString& key) const { return m_byKey.value(key).data(); }

void KeyedWidgetList::removeRow(QWidget* row) {
  // A focused row hands its focus to nobody: hiding it would pass the focus
  // down the chain, and a scroll area around it would scroll there.
  carryFocusOver(row, {});
  if (m_layout) m_layout->removeWidget(row);
  row->hide();
  // Later: the row may be the sender of the click that led here.
  row->deleteLater();
}

void KeyedWidgetList::clear() {
  for (qsizetype i = 0; i < m_keys.size(); ++i) {
    if (m_byKey.value(m_keys[i])) removeRow(m_rows[size_t(i)]);
  }
  m_rows.clear();
  m_keys.clear();
  m_byKey.clear();
}

void KeyedWidgetList::reconcile(const QStringList& keys, const std::function<QWidget*(qsizetype index)>& make,
                                const std::function<void(QWidget* row, qsizetype index)>& update) {
  // Rows whose key left go first; rows destroyed from outside count as gone.
  const QSet<QString> wanted(keys.cbegin(), keys.cend());
  {
    QStringList keptKeys;
    std::vector<QWidget*> keptRows;
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
      const bool alive = !m_byKey.value(m_keys[i]).isNull();
      if (alive && wanted.contains(m_keys[i])) {
        keptKeys.append(m_keys[i]);
        keptRows.push_back(m_rows[size_t(i)]);
        continue;
      }
      if (alive) removeRow(m_rows[size_t(i)]);
      m_byKey.remove(m_keys[i]);
    }
    m_keys = keptKeys;
    m_rows = keptRows;
  }

  QHash<QString, qsizetype> oldPlace;
  for (qsizetype i = 0; i < m_keys.size(); ++i) oldPlace.insert(m_keys[i], i);

  // The kept rows that already stand in the new order (the longest such run)
  // stay where they are; the others move.
  std::vector<qsizetype> keptNewIndex;
  std::vector<qsizetype> keptOldPlace;
  for (qsizetype i = 0; i < keys.size(); ++i) {
    const auto it = oldPlace.constFind(keys[i]);
    if (it == oldPlace.cend()) continue;
    keptNewIndex.push_back(i);
    keptOldPlace.push_back(it.value());
  }
  std::vector<bool> stays(size_t(keys.size()), false);
  for (qsizetype position : longestIncreasing(keptOldPlace)) stays[size_t(keptNewIndex[size_t(position)])] = true;

  std::vector<QWidget*> rows(size_t(keys.size()), nullptr);
  for (qsizetype i = 0; i < keys.size(); ++i) {
    QWidget* row = m_byKey.value(keys[i]).data();
    if (row) {
      if (!stays[size_t(i)] && m_layout) m_layout->removeWidget(row);
      update(row, i);
    }
    rows[size_t(i)] = row;
  }
  // Front to back: before item i is placed, the items before it stand in
  // their new order, so its place is firstIndex + i.
  for (qsizetype i = 0; i < keys.size(); ++i) {
    if (stays[size_t(i)]) continue;
    QWidget* row = rows[size_t(i)];
    const bool made = row == nullptr;
    if (made) {
      row = make(i);
      rows[size_t(i)] = row;
      m_byKey.insert(keys[i], row);
    }
    if (m_layout) m_layout->insertWidget(m_firstIndex + int(i), row);
    if (made) row->show();
  }
  m_keys = keys;
  m_rows = std::move(rows);
}

}  // namespace velmora
