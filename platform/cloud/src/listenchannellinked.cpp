// Compiled into every program that links the Listen channel in (the tests
// and test-only programs, the Windows console): it registers the channel's
// maker before main, and no library is looked for.

#include "firestorelistenchannel.h"
#include "listenchannelloader.h"

namespace {

const bool linked = [] {
  cloud::linkListenChannel(&cloud::FirestoreListenChannel::make);
  return true;
}();

}  // namespace
