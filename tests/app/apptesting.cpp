/*
 * Runs the real application window inside the test process and inspects the widgets it shows.
 * RunningApp first makes the program folder the current directory, then builds the engine project
 * and the host window over its own plugin vector. The free functions walk the visible widget tree
 * to collect texts, find buttons or save a picture.
 */
#include "apptesting.h"

#include <cstring>

#include <QtCore/QDir>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "engineproject.h"
#include "veneer/binding.h"

namespace velmora::apptest {

RunningApp::RunningApp(std::vector<HostPlugin> plugins) : m_plugins(std::move(plugins)) {
  // When the folder cannot be entered, no window is made and created() stays false.
  if (!QDir::setCurrent(qEnvironmentVariable("VELMORA_PROGRAM_DIR"))) return;
  // Relative project paths are read beside the running program (the test
  // binary): the built program's data folder is named in full.
  const QString data = qEnvironmentVariable("VELMORA_PROGRAM_DIR") + QStringLiteral("/data");
  // The window gets a span over m_plugins, which is filled before it and must not change while the
  // window lives.
  m_window = std::make_unique<VeneerWindow>(makeEngineProject(data.toStdU16String()), std::span<const HostPlugin>(m_plugins));
  m_created = m_window->createHostWindow(u"Velmora Admin Panel", {10, 10}, {1280, 720});
}

RunningApp::~RunningApp() = default;

QWidget* RunningApp::view() const {
  // isInitialized is checked first, so the view stays null until the engine has set up the
  // binding.
  return veneer::Binding::isInitialized() ? veneer::Binding::ensureInitialized().viewWidget() : nullptr;
}

std::vector<HostPlugin> pluginsWithout(const char* registrarName) {
  std::vector<HostPlugin> plugins;
  for (const HostPlugin& plugin : hostPlugins()) {
    // Every entry with that registrar name is dropped; an unknown name leaves the full table.
    if (std::strcmp(plugin.registrarName, registrarName) != 0) plugins.push_back(plugin);
  }
  return plugins;
}

std::vector<HostPlugin> allPlugins() {
  const std::span<const HostPlugin> table = hostPlugins();
  return {table.begin(), table.end()};
}

namespace {

template <typename F>
void forEachVisible(const QWidget* root, F&& visit) {
  if (!root) return;
  // findChildren searches all descendants, not only direct children.
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (widget->isVisible()) visit(widget);
  }
}

}  // namespace

QStringList visibleTexts(const QWidget* root) {
  QStringList texts;
  forEachVisible(root, [&](QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
  });
  return texts;
}

bool shownInView(const QWidget* view, const QString& text) {
  bool shown = false;
  forEachVisible(view, [&](QWidget* widget) {
    auto* label = qobject_cast<QLabel*>(widget);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    // Any matching widget can set the result, and once one has, the rest are skipped. An 80x20
    // widget at (100, 2000) in a 1280x720 view has its centre at (140, 2010), which lies outside,
    // so it does not count.
    if (shown || !((label && label->text() == text) || (button && button->text() == text))) return;
    const QRect area(widget->mapTo(view, QPoint(0, 0)), widget->size());
    shown = !area.isEmpty() && view->rect().contains(area.center());
  });
  return shown;
}

QAbstractButton* visibleButton(const QWidget* root, const QString& text) {
  QAbstractButton* found = nullptr;
  forEachVisible(root, [&](QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!found && button && button->text() == text) found = button;
  });
  return found;
}

QString saveRendering(QWidget* widget, const QString& name) {
  const QString folder = qEnvironmentVariable("VELMORA_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  // Empty when there is no widget or the image could not be written.
  return widget && widget->grab().save(path) ? path : QString();
}

}  // namespace velmora::apptest
