// The entry points of the kit's Listen channel library (libvelmora_listen.so),
// which the Linux console opens when its first snapshot stream is about to
// open (listenchannelloader.h). Only these two names are exported.

#include <QtCore/QtGlobal>

#include "firestorelistenchannel.h"
#include "listenchannelloader.h"

extern "C" Q_DECL_EXPORT const char* velmora_listen_channel_build() { return cloud::kListenChannelBuild; }

extern "C" Q_DECL_EXPORT cloud::ListenChannel* velmora_make_listen_channel(const QString& emulatorHost,
                                                                          const QString& databaseName,
                                                                          cloud::ListenChannel::TokenSource tokenSource,
                                                                          cloud::ListenChannel::Handlers handlers) {
  return cloud::FirestoreListenChannel::make(emulatorHost, databaseName, std::move(tokenSource), std::move(handlers));
}
