// Engine creation, plugin registrars, fonts and frames.

#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "engineplatform.h"
#include "enginestate.h"
#include "veneer/programfolder.h"
#include "veneer/startuptrace.h"

namespace veneer {

void report(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

}  // namespace veneer

namespace {

using veneer::report;

QString pathFromWide(LPCWSTR path) {
  if (!path) return {};
  // WCHAR is 16 bits wide on every platform the engine runs on.
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(path));
  text.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return text;
}

// A project's relative paths are read against the program's folder, so the
// program finds its files wherever it is started from.
QString besideProgram(const QString& path) {
  if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
  return QDir(veneer::programFolder()).absoluteFilePath(path);
}

// ICU keeps a pointer to its common data for the rest of the process, so the
// file is mapped (read-only, shared with every other process that maps it)
// once per process and path, never copied; a later engine reuses the mapping.
bool handIcuData(const QString& path) {
  struct Mapped {
    QString path;
    QFile* file = nullptr;  // kept open: the mapping lives as long as the file object
    const uchar* data = nullptr;
    qint64 size = 0;
  };
  // Reached from a global pointer for the life of the process, never freed:
  // ICU may read the data until the very end.
  static auto* const mapped = new std::vector<Mapped>;
  const QString canonical = QFileInfo(path).canonicalFilePath();
  for (const Mapped& entry : *mapped) {
    if (entry.path == canonical) return veneer::handIcuCommonData(entry.data, entry.size, path);
  }
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly)) {
    report(QStringLiteral("Cannot read the ICU data file %1.").arg(path));
    return false;
  }
  const qint64 size = file->size();
  const uchar* data = size > 0 ? file->map(0, size) : nullptr;
  if (!data) {
    report(QStringLiteral("Cannot map the ICU data file %1.").arg(path));
    return false;
  }
  if (!veneer::handIcuCommonData(data, size, path)) return false;  // the file object unmaps on its way out
  mapped->push_back({canonical, file.release(), data, size});
  return true;
}

}  // namespace

VeneerDesktopEngineState::~VeneerDesktopEngineState() {
  for (auto& registrar : registrars) {
    if (registrar->service && registrar->release) registrar->release(registrar->service);
  }
}

void VeneerDesktopEngineState::frameRendered() {
  VoidCallback callback = nextFrame;
  void* data = nextFrameData;
  nextFrame = nullptr;
  nextFrameData = nullptr;
  if (!callback) return;
  veneer::traceStartupPhase("frame");
  callback(data);
}

extern "C" {

VeneerDesktopEngineRef VeneerDesktopEngineCreate(const VeneerDesktopEngineProperties* properties) {
  if (!properties) return nullptr;
  const QString assets = besideProgram(pathFromWide(properties->assets_path));
  const QString icu = besideProgram(pathFromWide(properties->icu_data_path));
  const QString aot = besideProgram(pathFromWide(properties->aot_library_path));
  if (assets.isEmpty() || !QFileInfo(assets).isDir()) {
    report(QStringLiteral("The asset folder %1 does not exist.").arg(assets));
    return nullptr;
  }
  if (icu.isEmpty() || !QFileInfo(icu).isFile()) {
    report(QStringLiteral("The ICU data file %1 does not exist.").arg(icu));
    return nullptr;
  }
  if (aot.isEmpty() || !QFileInfo(aot).isFile()) {
    report(QStringLiteral("The application library %1 does not exist.").arg(aot));
    return nullptr;
  }
  if (!handIcuData(icu)) return nullptr;

  const char* entryName = properties->entry_point && *properties->entry_point ? properties->entry_point
                                                                                        : VENEER_DEFAULT_ENTRY_SYMBOL;
  const veneer::EntryRoutine entry = veneer::loadEntryRoutine(aot, entryName);
  if (!entry) return nullptr;
  veneer::traceStartupPhase("app.so");

  auto engine = std::make_unique<VeneerDesktopEngineState>();
  engine->assetFolder = QFileInfo(assets).absoluteFilePath();
  engine->entry = entry;
  engine->messenger.engine = engine.get();
  for (int i = 0; i < properties->entry_argc && properties->entry_argv; ++i) {
    engine->entryArguments << QString::fromUtf8(properties->entry_argv[i]);
  }
  return engine.release();
}

bool VeneerDesktopEngineDestroy(VeneerDesktopEngineRef engine) {
  if (!engine || engine->controller) return false;
  delete engine;
  return true;
}

VeneerDesktopMessengerRef VeneerDesktopEngineGetMessenger(VeneerDesktopEngineRef engine) {
  return engine ? &engine->messenger : nullptr;
}

VeneerDesktopPluginRegistrarRef VeneerDesktopEngineGetPluginRegistrar(VeneerDesktopEngineRef engine,
                                                                      const char* pluginName) {
  if (!engine || !pluginName) return nullptr;
  for (auto& registrar : engine->registrars) {
    if (registrar->name == pluginName) return registrar.get();
  }
  auto registrar = std::make_unique<VeneerDesktopPluginRegistrarState>();
  registrar->engine = engine;
  registrar->name = pluginName;
  engine->registrars.push_back(std::move(registrar));
  return engine->registrars.back().get();
}

// Qt keeps no system font cache that a program could flush; what changes with
// the installed fonts is text measurement, so every widget of the view is told
// that its font changed and lays itself out again.
void VeneerDesktopEngineReloadSystemFonts(VeneerDesktopEngineRef engine) {
  if (!engine) return;
  ++engine->fontReloads;
  if (!engine->controller || !engine->controller->view.widget) return;
  QWidget* view = engine->controller->view.widget;
  QList<QWidget*> widgets = view->findChildren<QWidget*>();
  widgets.prepend(view);
  for (QWidget* widget : widgets) {
    QEvent change(QEvent::FontChange);
    QCoreApplication::sendEvent(widget, &change);
    widget->updateGeometry();
  }
  view->update();
}

void VeneerDesktopEngineSetNextFrameCallback(VeneerDesktopEngineRef engine, VoidCallback callback, void* userData) {
  if (!engine) return;
  engine->nextFrame = callback;
  engine->nextFrameData = userData;
  if (callback && engine->controller && engine->controller->view.widget) {
    engine->controller->view.widget->requestFrame();
  }
}

UINT VeneerDesktopGetDpiForMonitor(HMONITOR monitor) { return veneer::dpiForMonitor(monitor); }

void VeneerDesktopResyncOutputStreams(void) {
  std::ios::sync_with_stdio(true);
  std::cout.clear();
  std::cerr.clear();
  std::clog.clear();
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void VeneerDesktopPluginRegistrarPublishService(VeneerDesktopPluginRegistrarRef registrar, void* service,
                                                void (*release)(void* service)) {
  if (!registrar) {
    if (service && release) release(service);
    return;
  }
  if (registrar->service && registrar->release && registrar->service != service) {
    registrar->release(registrar->service);
  }
  registrar->service = service;
  registrar->release = release;
}

const char* VeneerDesktopPluginRegistrarGetName(VeneerDesktopPluginRegistrarRef registrar) {
  return registrar ? registrar->name.c_str() : nullptr;
}

void VeneerDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(VeneerDesktopPluginRegistrarRef registrar,
                                                                    VeneerDesktopWindowProcDelegate delegate,
                                                                    void* userData) {
  if (!registrar || !delegate) return;
  registrar->engine->windowProcDelegates.push_back({delegate, userData});
}

void VeneerDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(VeneerDesktopPluginRegistrarRef registrar,
                                                                      VeneerDesktopWindowProcDelegate delegate) {
  if (!registrar) return;
  std::erase_if(registrar->engine->windowProcDelegates, [delegate](const auto& d) { return d.function == delegate; });
}

}  // extern "C"
