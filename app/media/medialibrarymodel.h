#pragma once
// The result rows of the media library as an item model: the view builds only
// the rows in view, and a further page is inserted at the end rather than
// rebuilding the list. Each row's texts are made once, when it arrives.

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include "cloud/value.h"

namespace velmora {

using Value = cloud::Value;

struct MediaLibraryRow {
  QString id;        // text form of the item's `id`; empty when it has none
  QString title;     // text form of `title`, "Untitled" when it has none
  QString subtitle;  // type • quality • genre
  Value item;        // the map the back-end returned, handed to "Edit" whole

  // One row of a search reply's `items` (a map with text keys).
  static MediaLibraryRow fromItem(Value item);
};

class MediaLibraryModel final : public QAbstractListModel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MediaLibraryModel)

public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, SubtitleRole };

  explicit MediaLibraryModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  const QList<MediaLibraryRow>& rows() const { return m_rows; }
  const MediaLibraryRow& rowAt(int row) const { return m_rows.at(row); }
  bool containsId(const QString& id) const { return m_idCounts.contains(id); }

  void clear();
  void replaceRows(QList<MediaLibraryRow> rows);
  // Appends, in order, the rows whose id is not listed yet; the listed ids are
  // taken once, before appending, so repeats inside `rows` are all kept.
  void appendNewRows(QList<MediaLibraryRow> rows);
  // Removes every row whose id is `id`; answers how many went.
  int removeId(const QString& id);

private:
  void countIds();

  QList<MediaLibraryRow> m_rows;
  QHash<QString, int> m_idCounts;  // how many listed rows carry each id
};

}  // namespace velmora
