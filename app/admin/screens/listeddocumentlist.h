#pragma once
// The live list under the ads and notifications forms: one row per document
// of a snapshot stream of a query, in query order, each with an icon, a
// title, an optional second line and icon buttons; a single muted text while
// no snapshot has arrived, when the stream fails and when the latest
// snapshot holds no document.

#include <functional>
#include <vector>

#include <QtWidgets/QWidget>

#include "cloud/database.h"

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
  const std::vector<QWidget*>& rows() const { return m_rows; }

private:
  void clearRows();
  QWidget* buildRow(const cloud::DocumentSnapshot& document);

  RowSpec m_spec;
  QString m_emptyText;
  QVBoxLayout* m_column = nullptr;
  QLabel* m_empty = nullptr;
  std::vector<QWidget*> m_rows;
  cloud::SubscriptionPtr m_subscription;
};

}  // namespace velmora
