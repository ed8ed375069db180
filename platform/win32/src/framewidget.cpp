#include "framewidget.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QResizeEvent>

#include "windowstate.h"

namespace velmora::win32 {

FrameWidget::FrameWidget(QWidget* parent) : QWidget(parent) {
  m_ratio = devicePixelRatioF();
}

void FrameWidget::send(unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (WindowRecord* record = recordOfWidget(this); record && !record->destroying) {
    sendToWindow(record, message, wParam, lParam);
  }
}

bool FrameWidget::event(QEvent* event) {
  // The window procedure may destroy this window (WM_CLOSE, DestroyWindow of
  // an ancestor) while one of its messages is delivered: after that nothing of
  // the widget is touched.
  const QPointer<FrameWidget> alive(this);
  ++m_eventDepth;
  switch (event->type()) {
    case QEvent::ScreenChangeInternal: {
      const qreal ratio = devicePixelRatioF();
      if (isWindow() && !qFuzzyCompare(ratio, m_ratio)) {
        m_ratio = ratio;
        // Windows suggests the window rectangle that keeps the window's
        // logical size at the new density: in Qt the client area keeps its
        // geometry, and the frame is the one of the new density.
        const QRect logical = geometry();
        const FrameMargins frame = frameMarginsOf(recordOfWidget(this), ratio);
        // The size is scaled on its own (not as the difference of scaled
        // edges), so that applying the rectangle gives back the same logical
        // size.
        const LONG left = LONG(qRound(logical.x() * ratio) - frame.left);
        const LONG top = LONG(qRound(logical.y() * ratio) - frame.top);
        RECT suggested{left, top, left + LONG(frame.left + qRound(logical.width() * ratio) + frame.right),
                       top + LONG(frame.top + qRound(logical.height() * ratio) + frame.bottom)};
        const WORD dpi = WORD(qRound(96.0 * ratio));
        send(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
      }
      break;
    }
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange:
      if (isWindow()) send(WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
      break;
    case QEvent::ApplicationFontChange:
      if (isWindow()) send(WM_FONTCHANGE, 0, 0);
      break;
    default:
      break;
  }
  if (!alive) return true;
  const bool result = QWidget::event(event);
  if (alive) --m_eventDepth;
  return result;
}

void FrameWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const qreal ratio = ratioOf(this);
  send(WM_SIZE, SIZE_RESTORED,
       MAKELPARAM(qRound(event->size().width() * ratio), qRound(event->size().height() * ratio)));
}

void FrameWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isWindow()) {
    send(WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
  }
}

void FrameWidget::closeEvent(QCloseEvent* event) {
  // The window procedure decides; its default destroys the window.
  event->ignore();
  send(WM_CLOSE, 0, 0);
}

}  // namespace velmora::win32
