#pragma once
// Runs the real application library in this process the way velmora_admin
// does: the host window on the program's data folder, a plugin table, and a
// look at what the view shows.

#include <memory>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "hostplugins.h"
#include "veneerwindow.h"

class QAbstractButton;
class QWidget;

namespace velmora::apptest {

// The host window with the engine and the application in it.
class RunningApp {
public:
  // Makes the program's folder (VELMORA_PROGRAM_DIR) the current one, as it is
  // for velmora_admin, and opens the window with `plugins` registered.
  explicit RunningApp(std::vector<HostPlugin> plugins);
  ~RunningApp();
  RunningApp(const RunningApp&) = delete;
  RunningApp& operator=(const RunningApp&) = delete;

  bool created() const { return m_created; }
  // The view's content widget; null before the engine made it.
  QWidget* view() const;

private:
  std::vector<HostPlugin> m_plugins;  // the window keeps a span of it
  std::unique_ptr<VeneerWindow> m_window;
  bool m_created = false;
};

// The host's plugin table without the plugin registered under `registrarName`.
std::vector<HostPlugin> pluginsWithout(const char* registrarName);
std::vector<HostPlugin> allPlugins();

// The texts of the visible labels and buttons below `root`, in tree order.
QStringList visibleTexts(const QWidget* root);
// Whether a visible label or button with exactly this text lies inside the
// view's area (laid out, not scrolled or clipped away entirely).
bool shownInView(const QWidget* view, const QString& text);
// The visible button with exactly this text, or null.
QAbstractButton* visibleButton(const QWidget* root, const QString& text);

// Saves a rendering of `widget` to <build>/screenshots/<name>.png and answers
// the path (empty when it could not be written).
QString saveRendering(QWidget* widget, const QString& name);

}  // namespace velmora::apptest
