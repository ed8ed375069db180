// View controllers and views.

#include <QtCore/QMetaObject>

#include "engineplatform.h"
#include "enginestate.h"

namespace veneer {
namespace {
// Points at the latest controller's engine; destroying that controller clears it, which also stops
// that engine's queued entry routine.
VeneerDesktopEngineState* running = nullptr;
}

VeneerDesktopEngineState* runningEngine() { return running; }
void setRunningEngine(VeneerDesktopEngineState* engine) { running = engine; }

}  // namespace veneer

extern "C" {

VeneerDesktopViewControllerRef VeneerDesktopViewControllerCreate(int width, int height,
                                                                 VeneerDesktopEngineRef engine) {
  // An engine takes at most one controller, so a second request while one is attached gets null;
  // zero sizes pass.
  if (!engine || engine->controller || width < 0 || height < 0) return nullptr;
  veneer::ensureApplication();

  auto controller = std::make_unique<VeneerDesktopViewControllerState>();
  VeneerDesktopEngineState* state = engine;
  auto* view = new veneer::EngineView([state] { state->frameRendered(); });
  controller->view.widget = view;
  controller->view.window = veneer::createViewWindow(view, width, height);
  // On failure the engine stays unowned by any controller, so the caller can still destroy it.
  if (!controller->view.window) {
    delete view;
    return nullptr;
  }
  // From here the controller owns the engine, and VeneerDesktopEngineDestroy refuses it while
  // controller is set.
  controller->engine.reset(engine);
  engine->controller = controller.get();
  veneer::setRunningEngine(engine);

  // The application starts on the event loop, once the host has set up.
  QMetaObject::invokeMethod(
      view,
      [state] {
        // The entry runs only if this engine is still the running one when the event loop gets
        // here; a newer controller, or this one's destruction, skips it.
        if (veneer::runningEngine() == state) state->entry();
      },
      Qt::QueuedConnection);
  return controller.release();
}

void VeneerDesktopViewControllerDestroy(VeneerDesktopViewControllerRef controller) {
  if (!controller) return;
  // The application's screens go first.
  veneer::destroyViewWindow(controller->view.widget.data(), controller->view.window);
  if (veneer::runningEngine() == controller->engine.get()) veneer::setRunningEngine(nullptr);
  controller->engine->controller = nullptr;
  // Deleting the controller deletes its engine, whose destructor releases each registrar's
  // published service.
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
  // The offscreen render is queued only when a next-frame callback waits; otherwise the repaint
  // alone reports a frame.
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
    // Delegates are asked in registration order, and the first that answers true ends the search;
    // result is written only when non-null.
    if (delegate.function(hwnd, message, wparam, lparam, delegate.userData, &answer)) {
      if (result) *result = answer;
      return true;
    }
  }
  return false;
}

// The QPointer turns null once the view is deleted, so a destroyed view yields no handle.
HWND VeneerDesktopViewGetHWND(VeneerDesktopViewRef view) { return view && view->widget ? view->window : nullptr; }

}  // extern "C"
