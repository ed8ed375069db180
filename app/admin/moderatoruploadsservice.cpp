/*
 * Holds the load state behind the moderator upload totals card. Each reload bumps a generation
 * counter and starts runLoad, which awaits the loader and writes the outcome and totals back only
 * if its generation is still the current one. setDocuments chooses between a reload and a plain
 * change notice.
 */
#include "moderatoruploadsservice.h"

#include <QtCore/QPointer>

namespace velmora {

ModeratorUploadsService::ModeratorUploadsService(Loader loader, QObject* parent)
    : QObject(parent), m_loader(loader ? std::move(loader) : Loader(&loadModeratorUploadTotals)) {}

ModeratorUploadsService::~ModeratorUploadsService() = default;

void ModeratorUploadsService::setDocuments(std::vector<cloud::DocumentSnapshot> documents) {
  const bool reload = !m_haveDocuments || moderatorIdsDiffer(m_documents, documents);
  m_documents = std::move(documents);
  m_haveDocuments = true;
  if (reload) {
    this->reload();
  } else {
    Q_EMIT changed();  // titles and order may have changed
  }
}

void ModeratorUploadsService::reload() {
  // For example, a retry while load 3 runs makes the generation 4, and the result of load 3 is
  // then dropped.
  const int generation = ++m_generation;
  m_running = true;
  runLoad(generation, m_documents);
  Q_EMIT changed();
}

QCoro::Task<void> ModeratorUploadsService::runLoad(int generation, std::vector<cloud::DocumentSnapshot> documents) {
  QPointer<ModeratorUploadsService> self(this);
  // The loader is copied before the await, so the load keeps its callable even if the service is
  // destroyed meanwhile.
  Loader loader = m_loader;
  ModeratorUploadTotalsMap totals;
  bool failed = false;
  try {
    QCoro::Task<ModeratorUploadTotalsMap> load = loader(std::move(documents));
    totals = co_await std::move(load);
  } catch (...) {
    failed = true;
  }
  // The card may be gone, or a newer load may have replaced this one.
  if (!self || generation != self->m_generation) co_return;
  self->m_running = false;
  if (failed) {
    self->m_outcome = Outcome::failed;
    self->m_totals.clear();
  } else {
    self->m_outcome = Outcome::loaded;
    self->m_totals = std::move(totals);
  }
  Q_EMIT self->changed();
}

}  // namespace velmora
