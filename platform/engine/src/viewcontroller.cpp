// View controllers and views.

#include <QtCore/QMetaObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include "enginestate.h"
#include "win32_qt.h"

namespace veneer {
namespace {
VeneerDesktopEngineState* running = nullptr;
}

VeneerDesktopEngineState* runningEngine() { return running; }
void setRunningEngine(VeneerDesktopEngineState* engine) { running = engine; }

}  // namespace veneer

extern "C" {

VeneerDesktopViewControllerRef VeneerDesktopViewControllerCreate(int width, int height,
                                                                 VeneerDesktopEngineRef engine) {
  if (!engine || engine->controller || width < 0 || height < 0) return nullptr;
  velmora::win32::ensureApplication();

  auto controller = std::make_unique<VeneerDesktopViewControllerState>();
  VeneerDesktopEngineState* state = engine;
  auto* view = new veneer::EngineView([state] { state->frameRendered(); });
  const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
  view->resize(qRound(width / ratio), qRound(height / ratio));
  controller->view.widget = view;
  controller->view.window = velmora::win32::wrapWidget(view);
  if (!controller->view.window) {
    delete view;
    return nullptr;
  }
  controller->engine.reset(engine);
  engine->controller = controller.get();
  veneer::setRunningEngine(engine);

  // The application starts on the event loop, once the host has set up.
  QMetaObject::invokeMethod(
      view,
      [state] {
        if (veneer::runningEngine() == state) state->entry();
      },
      Qt::QueuedConnection);
  return controller.release();
}

void VeneerDesktopViewControllerDestroy(VeneerDesktopViewControllerRef controller) {
  if (!controller) return;
  if (controller->view.widget) delete controller->view.widget.data();  // the application's screens go first
  if (veneer::runningEngine() == controller->engine.get()) veneer::setRunningEngine(nullptr);
  controller->engine->controller = nullptr;
  delete controller;  // then the services and the engine
}

VeneerDesktopEngineRef VeneerDesktopViewControllerGetEngine(VeneerDesktopViewControllerRef controller) {
  return controller ? controller->engine.get() : nullptr;
}

VeneerDesktopViewRef VeneerDesktopViewControllerGetView(VeneerDesktopViewControllerRef controller) {
  return controller && controller->view.widget ? &controller->view : nullptr;
}

void VeneerDesktopViewControllerForceRedraw(VeneerDesktopViewControllerRef controller) {
  if (!controller || !controller->view.widget) return;
  controller->view.widget->update();
  if (controller->engine->nextFrame) controller->view.widget->requestFrame();
}

bool VeneerDesktopViewControllerHandleTopLevelWindowProc(VeneerDesktopViewControllerRef controller, HWND hwnd,
                                                         UINT message, WPARAM wparam, LPARAM lparam,
                                                         LRESULT* result) {
  if (!controller) return false;
  // A copy: a delegate may unregister itself while it runs.
  const auto delegates = controller->engine->windowProcDelegates;
  for (const auto& delegate : delegates) {
    LRESULT answer = 0;
    if (delegate.function(hwnd, message, wparam, lparam, delegate.userData, &answer)) {
      if (result) *result = answer;
      return true;
    }
  }
  return false;
}

HWND VeneerDesktopViewGetHWND(VeneerDesktopViewRef view) { return view && view->widget ? view->window : nullptr; }

}  // extern "C"
