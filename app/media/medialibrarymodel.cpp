/*
 * Turns back-end item maps into list rows whose texts are computed once and serves them through
 * the item-model roles. m_idCounts, the number of rows per id, is kept in step with m_rows:
 * replaceRows recounts, appendNewRows counts as it inserts, removeId drops the id and clear
 * empties both, so containsId and the paging filter see exactly the listed ids.
 */
#include "medialibrarymodel.h"

#include "valuetext.h"

namespace velmora {

namespace {

// The text form of `key`, or `fallback` when the item has none (missing or null).
QString textOr(const Value& item, std::string_view key, const QString& fallback) {
  return hasValueAt(item, key) ? textForm(valueAt(item, key)) : fallback;
}

}  // namespace

MediaLibraryRow MediaLibraryRow::fromItem(Value item) {
  MediaLibraryRow row;
  row.id = textForm(valueAt(item, "id"));
  row.title = textOr(item, "title", QStringLiteral("Untitled"));
  const QString bullet = QStringLiteral(" \u2022 ");
  // A missing genre still gets its bullet: type "series", quality "4K" and no genre give "series •
  // 4K • ".
  row.subtitle = textOr(item, "type", QStringLiteral("movie")) + bullet + textOr(item, "quality", QStringLiteral("HD")) +
                 bullet + textOr(item, "genre", QString());
  row.item = std::move(item);
  return row;
}

MediaLibraryModel::MediaLibraryModel(QObject* parent) : QAbstractListModel(parent) {}

int MediaLibraryModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: only the invisible root has rows.
  return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MediaLibraryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) return {};
  const MediaLibraryRow& row = m_rows.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
      return row.title;
    case IdRole:
      return row.id;
    case SubtitleRole:
      return row.subtitle;
    default:
      return {};
  }
}

void MediaLibraryModel::clear() {
  // An already empty model is left without a reset, so views are not rebuilt for nothing.
  if (m_rows.isEmpty()) return;
  beginResetModel();
  m_rows.clear();
  m_idCounts.clear();
  endResetModel();
}

void MediaLibraryModel::replaceRows(QList<MediaLibraryRow> rows) {
  if (m_rows.isEmpty() && rows.isEmpty()) return;
  beginResetModel();
  m_rows = std::move(rows);
  countIds();
  endResetModel();
}

void MediaLibraryModel::appendNewRows(QList<MediaLibraryRow> rows) {
  QList<MediaLibraryRow> fresh;
  fresh.reserve(rows.size());
  for (MediaLibraryRow& row : rows) {
    // An empty id is counted like any other, so once one id-less row is listed, every further
    // id-less row is dropped.
    if (!m_idCounts.contains(row.id)) fresh.append(std::move(row));
  }
  if (fresh.isEmpty()) return;
  const int first = int(m_rows.size());
  // With 20 listed rows and 3 fresh ones, the inserted range is 20 to 22.
  beginInsertRows({}, first, first + int(fresh.size()) - 1);
  for (MediaLibraryRow& row : fresh) {
    ++m_idCounts[row.id];
    m_rows.append(std::move(row));
  }
  endInsertRows();
}

int MediaLibraryModel::removeId(const QString& id) {
  if (!m_idCounts.contains(id)) return 0;
  int removed = 0;
  // Walking backwards keeps the indexes of the rows still to visit valid after each removeAt.
  for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
    if (m_rows.at(i).id != id) continue;
    beginRemoveRows({}, i, i);
    m_rows.removeAt(i);
    endRemoveRows();
    ++removed;
  }
  m_idCounts.remove(id);
  return removed;
}

void MediaLibraryModel::countIds() {
  m_idCounts.clear();
  m_idCounts.reserve(m_rows.size());
  for (const MediaLibraryRow& row : std::as_const(m_rows)) ++m_idCounts[row.id];
}

}  // namespace velmora
