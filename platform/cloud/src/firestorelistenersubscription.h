#pragma once

#include <QtCore/QPointer>

#include "cloud/subscription.h"

namespace cloud {

class FirestoreListenHub;

// Removes its listener from the hub when destroyed; harmless after the
// database client is gone.
class FirestoreListenerSubscription final : public Subscription {
public:
  FirestoreListenerSubscription(FirestoreListenHub* hub, quint64 id);
  ~FirestoreListenerSubscription() override;

private:
  QPointer<FirestoreListenHub> m_hub;
  quint64 m_id;
};

}  // namespace cloud
