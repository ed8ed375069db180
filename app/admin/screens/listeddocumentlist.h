#pragma once
// The live list under the ads and notifications forms: one row per document
// of a snapshot stream of a query, in query order, each with an icon, a
// title, an optional second line and icon buttons; a single muted text while
// no snapshot has arrived, when the stream fails and when the latest
// snapshot holds no document. Rows are kept per document id: a snapshot
// redraws only the rows whose document changed, and places the others anew
// only where the order changed.

#include <functional>
#include <vector>

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

#include "cloud/database.h"
#include "keyedwidgetlist.h"

class QLabel;
class QVBoxLayout;

namespace velmora {

class ListedDocumentList final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ListedDocumentList)

public:
  struct Action {
    QString glyph;    // material icon name
    QString tooltip;  // "Edit", "Delete"
    std::function<void(const cloud::DocumentSnapshot&)> run;
  };
  struct RowSpec {
    QString glyph;  // material icon name
    std::function<QString(const cloud::DocumentSnapshot&)> title;
    // Absent: the row has no second line.
    std::function<QString(const cloud::DocumentSnapshot&)> subtitle;
    std::vector<Action> actions;
  };

  // Listens to `query` on the default cloud database for as long as the list
  // lives; without a database it shows `emptyText` only.
  ListedDocumentList(cloud::Query query, QString emptyText, RowSpec rows, QWidget* parent = nullptr);
  ~ListedDocumentList() override;

  // Shows `snapshot` (also how the stream delivers).
  void showSnapshot(const cloud::QuerySnapshot& snapshot);
  // The stream failed: the empty text until the next snapshot.
  void showFailure();

  bool showsEmptyText() const;
  int rowCount() const { return int(m_rows.size()); }
  // The row widgets, in order (object name "listedDocumentRow").
  const std::vector<QWidget*>& rows() const { return m_rows.rows(); }

private:
  QWidget* buildRow(const cloud::DocumentSnapshot& document);
  void updateRow(QWidget* row, const cloud::DocumentSnapshot& document);

  RowSpec m_spec;
  QString m_emptyText;
  QVBoxLayout* m_column = nullptr;  // before m_rows, which places the rows in it
  QLabel* m_empty = nullptr;
  KeyedWidgetList m_rows;
  // The listed documents by id, as the latest snapshot gave them: what a
  // row's actions act on.
  QHash<QString, cloud::DocumentSnapshot> m_documents;
  cloud::SubscriptionPtr m_subscription;
};

}  // namespace velmora
