/*
 * Chooses where a Listen channel's maker comes from. A maker registered by linked-in code wins.
 * Otherwise the library at listenChannelLibraryPath is opened once, its two C entry points are
 * looked up and its build string compared, and the outcome, a maker or a problem, is cached in one
 * process-wide Loader. setListenChannelLibraryPath clears that cache, so the next
 * makeListenChannel tries again.
 */
#include "listenchannelloader.h"

#include <optional>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>
#include <QtCore/QLoggingCategory>

#include "veneer/programfolder.h"

#ifndef VELMORA_LISTEN_LIBRARY_FILE
#define VELMORA_LISTEN_LIBRARY_FILE "libvelmora_listen.so"
#endif

namespace cloud {
namespace {

Q_LOGGING_CATEGORY(lcStreams, "velmora.cloud.streams")

struct Loader {
  ListenChannelMaker linked = nullptr;
  QString path;                     // set by a test; else beside the program
  // Empty means not yet tried; a value without a maker means the attempt failed and is not
  // retried.
  std::optional<ListenChannelLoad> loaded;  // the library's, once tried
};

Loader& loader() {
  static Loader instance;
  return instance;
}

}  // namespace

void linkListenChannel(ListenChannelMaker maker) { loader().linked = maker; }

QString listenChannelLibraryPath() {
  if (!loader().path.isEmpty()) return loader().path;
  return QDir(veneer::programFolder()).filePath(QStringLiteral(VELMORA_LISTEN_LIBRARY_FILE));
}

void setListenChannelLibraryPath(const QString& path) {
  loader().path = path;
  loader().loaded.reset();
}

ListenChannelLoad loadListenChannelLibrary(const QString& path) {
  ListenChannelLoad result;
  if (!QFileInfo::exists(path)) {
    result.problem = QStringLiteral("%1 is missing").arg(path);
    return result;
  }
  // Kept loaded for good: channels made by it live until their clients go.
  QLibrary library(path);
  if (!library.load()) {
    result.problem = QStringLiteral("%1 cannot be opened (%2)").arg(path, library.errorString());
    return result;
  }
  using BuildFunction = const char* (*)();
  const auto build = reinterpret_cast<BuildFunction>(library.resolve(kListenLibraryBuildSymbol));
  const auto maker = reinterpret_cast<ListenChannelMaker>(library.resolve(kListenLibraryMakerSymbol));
  if (!build || !maker) {
    result.problem = QStringLiteral("%1 is not the Listen channel's library").arg(path);
    return result;
  }
  // Exact text match: a library built against another Qt or compiler version string is refused,
  // since the maker's types cross the boundary.
  if (qstrcmp(build(), kListenChannelBuild) != 0) {
    result.problem = QStringLiteral("%1 is of another build (%2, not %3)")
                         .arg(path, QString::fromUtf8(build()), QString::fromUtf8(kListenChannelBuild));
    return result;
  }
  result.maker = maker;
  return result;
}

std::unique_ptr<ListenChannel> makeListenChannel(const QString& emulatorHost, const QString& databaseName,
                                                 ListenChannel::TokenSource tokenSource,
                                                 ListenChannel::Handlers handlers, QString* problem) {
  Loader& state = loader();
  ListenChannelMaker maker = state.linked;
  if (!maker) {
    // Only the first call per path loads and warns; later calls reuse the cached result.
    if (!state.loaded) {
      state.loaded = loadListenChannelLibrary(listenChannelLibraryPath());
      if (!state.loaded->maker) {
        qCWarning(lcStreams).noquote() << QStringLiteral("The Listen channel's library cannot be used: %1.")
                                              .arg(state.loaded->problem);
      }
    }
    maker = state.loaded->maker;
    if (!maker) {
      // Passing no problem pointer just yields the null channel.
      if (problem) *problem = state.loaded->problem;
      return nullptr;
    }
  }
  return std::unique_ptr<ListenChannel>(
      maker(emulatorHost, databaseName, std::move(tokenSource), std::move(handlers)));
}

}  // namespace cloud
