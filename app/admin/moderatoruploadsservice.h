#pragma once
// The state of the moderator upload totals card: one running or finished load
// of the totals for the moderator documents it was given. A new snapshot of
// the list reloads only when the set of moderators changed; while a reload
// runs the card keeps showing the earlier outcome; a late result of a load
// that was replaced is dropped.

#include <functional>
#include <vector>

#include <QtCore/QObject>

#include "moderatoruploadtotals.h"

namespace velmora {

class ModeratorUploadsService final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ModeratorUploadsService)

public:
  enum class Outcome { pending, failed, loaded };
  using Loader = std::function<QCoro::Task<ModeratorUploadTotalsMap>(std::vector<cloud::DocumentSnapshot>)>;

  // `loader` defaults to loadModeratorUploadTotals.
  explicit ModeratorUploadsService(Loader loader = {}, QObject* parent = nullptr);
  ~ModeratorUploadsService() override;

  // The documents of the list's current snapshot. The first call, and every
  // call whose set of ids differs from the previous one, starts a load.
  void setDocuments(std::vector<cloud::DocumentSnapshot> documents);
  // Starts a new load for the current documents ("Retry").
  void reload();

  const std::vector<cloud::DocumentSnapshot>& documents() const { return m_documents; }
  // The outcome shown: that of the last finished load, pending before any.
  Outcome outcome() const { return m_outcome; }
  bool loading() const { return m_running; }
  // The totals of a document, zeros when the result has none.
  ModeratorUploadTotals totalsOf(const QString& documentId) const { return m_totals.value(documentId); }
  // How many loads were started.
  int loadCount() const { return m_generation; }

Q_SIGNALS:
  void changed();

private:
  QCoro::Task<void> runLoad(int generation, std::vector<cloud::DocumentSnapshot> documents);

  Loader m_loader;
  std::vector<cloud::DocumentSnapshot> m_documents;
  bool m_haveDocuments = false;
  Outcome m_outcome = Outcome::pending;
  ModeratorUploadTotalsMap m_totals;
  bool m_running = false;
  int m_generation = 0;
};

}  // namespace velmora
