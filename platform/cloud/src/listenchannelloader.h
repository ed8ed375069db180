#pragma once
// Where a database client's Listen channel comes from.
//
// A program that links the channel in (the tests, the Windows console)
// registers its maker before main (listenchannellinked.cpp). The Linux
// console does not: the channel and the gRPC chain sit in the kit's own
// library beside the program (libvelmora_listen.so), opened the first time a
// snapshot stream is about to open, not before main. A library that is
// missing, cannot be opened or is of another build is logged once (warning,
// on velmora.cloud.streams) and answers no channel: the client then polls,
// as it does while a channel does not answer.

#include <memory>

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include "listenchannel.h"

namespace cloud {

// What the library's entry point and a linked-in maker have in common.
// `emulatorHost` "host:port" (plaintext), "https://host:port" (TLS), or empty
// for the public service.
using ListenChannelMaker = ListenChannel* (*)(const QString& emulatorHost, const QString& databaseName,
                                              ListenChannel::TokenSource tokenSource,
                                              ListenChannel::Handlers handlers);

// The library's entry points (C names, looked up by QLibrary), and the
// build it must come from: a library whose answer differs is refused.
inline constexpr const char* kListenLibraryMakerSymbol = "velmora_make_listen_channel";
inline constexpr const char* kListenLibraryBuildSymbol = "velmora_listen_channel_build";
// Raised whenever ListenChannel or the maker's parameters change.
inline constexpr const char* kListenChannelBuild = "velmora listen channel 1, Qt " QT_VERSION_STR ", " __VERSION__;

struct ListenChannelLoad {
  ListenChannelMaker maker = nullptr;
  QString problem;  // why there is no maker; empty with one
};

// Registers the maker of a channel linked into the program.
void linkListenChannel(ListenChannelMaker maker);
// Opens the library at `path` and finds its maker (no caching).
ListenChannelLoad loadListenChannelLibrary(const QString& path);
// The library's path: beside the program unless set (tests).
QString listenChannelLibraryPath();
void setListenChannelLibraryPath(const QString& path);
// The channel for one client; null when there is no maker (told once).
std::unique_ptr<ListenChannel> makeListenChannel(const QString& emulatorHost, const QString& databaseName,
                                                 ListenChannel::TokenSource tokenSource,
                                                 ListenChannel::Handlers handlers, QString* problem = nullptr);

}  // namespace cloud
