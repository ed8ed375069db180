#pragma once
// A loader of upload totals that the test finishes by hand, in any order.

#include <memory>
#include <optional>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include <qcoro/qcorosignal.h>

#include "admin/moderatoruploadsservice.h"
#include "studioclient.h"

namespace velmora::testing {

// A loader the test finishes by hand, in any order.
class ManualLoads final : public QObject {
  Q_OBJECT
public:
  struct Pending {
    std::vector<cloud::DocumentSnapshot> documents;
    std::optional<ModeratorUploadTotalsMap> result;  // none: fail
    bool done = false;
  };

  ModeratorUploadsService::Loader loader() {
    return [this](std::vector<cloud::DocumentSnapshot> documents) -> QCoro::Task<ModeratorUploadTotalsMap> {
      const int index = int(m_pending.size());
      m_pending.push_back(std::make_shared<Pending>(Pending{std::move(documents), std::nullopt, false}));
      const std::shared_ptr<Pending> pending = m_pending.back();
      while (!pending->done) co_await qCoro(this, &ManualLoads::finished);
      Q_UNUSED(index);
      if (!pending->result) throw StudioApiError(QStringLiteral("Could not load media totals."), 500);
      co_return *pending->result;
    };
  }
  void finish(int index, std::optional<ModeratorUploadTotalsMap> result) {
    m_pending.at(index)->result = std::move(result);
    m_pending.at(index)->done = true;
    Q_EMIT finished();
    // The awaiting coroutines resume through the event loop.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  int started() const { return int(m_pending.size()); }

Q_SIGNALS:
  void finished();

private:
  std::vector<std::shared_ptr<Pending>> m_pending;
};

}  // namespace velmora::testing
