/*
 * On destruction, removes listener m_id from the hub, unless the hub is already gone.
 */
#include "firestorelistenersubscription.h"

#include "firestorelistenhub.h"

namespace cloud {

FirestoreListenerSubscription::FirestoreListenerSubscription(FirestoreListenHub* hub, quint64 id)
    : m_hub(hub), m_id(id) {}

FirestoreListenerSubscription::~FirestoreListenerSubscription() {
  if (m_hub) m_hub->removeListener(m_id);
}

}  // namespace cloud
