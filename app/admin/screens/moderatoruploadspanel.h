#pragma once
// The moderator upload totals card under the moderator list: one collapsible
// line per moderator with its totals and today's counts. The card loads the
// totals when it is made and again only when the set of moderators changes
// or on "Retry". Its lines are kept per moderator across snapshots and
// expansions.

#include <memory>
#include <vector>

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QFrame>

#include "cloud/database.h"
#include "keyedwidgetlist.h"
#include "moderatoruploadsservice.h"

class QVBoxLayout;

namespace velmora {

class ModeratorUploadsPanel final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ModeratorUploadsPanel)

public:
  // `loader` defaults to loadModeratorUploadTotals (tests give their own).
  explicit ModeratorUploadsPanel(std::vector<cloud::DocumentSnapshot> documents, QWidget* parent = nullptr,
                                 ModeratorUploadsService::Loader loader = {});

  // The documents of a new snapshot of the moderator list.
  void setDocuments(std::vector<cloud::DocumentSnapshot> documents);

  ModeratorUploadsService& service() { return m_service; }
  // Expands or collapses the line of a moderator.
  void setExpanded(const QString& documentId, bool expanded);
  // The moment the day label is taken from; the current time when unset (tests).
  void setClockForTesting(QDateTime now) { m_fixedNow = std::move(now); }

private:
  void rebuild();
  void showResult();
  QWidget* buildLine(const cloud::DocumentSnapshot& document, const QString& day);
  void updateLine(QWidget* line, const cloud::DocumentSnapshot& document, const QString& day);

  ModeratorUploadsService m_service;
  QWidget* m_holder = nullptr;
  QWidget* m_shown = nullptr;
  QPointer<QWidget> m_result;  // the lines while they show
  std::unique_ptr<KeyedWidgetList> m_lines;
  QSet<QString> m_expanded;
  QDateTime m_fixedNow;
};

}  // namespace velmora
