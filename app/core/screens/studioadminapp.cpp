/*
 * Sets up the application-wide theme, keyboard habits and default locale, then fills itself with
 * the StudioConsole. The Myanmar fallback font is loaded once, on a zero-delay timer after the
 * first paint, and Tab moves go to moveFocusOnScreen first.
 */
#include "studioadminapp.h"

#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include "focusorder.h"
#include "keyboardhabits.h"
#include "studioconsole.h"
#include "studiotheme.h"

namespace velmora {

StudioAdminApp::StudioAdminApp(bool cloudReady, QWidget* parent) : QWidget(parent), m_cloudReady(cloudReady) {
  // Only under a QApplication; a plain core application gets neither theme nor keyboard habits.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    applyStudioTheme(*app);
    KeyboardHabits::install(*app);
  }
  // Process-wide: every default-constructed QLocale from here on is US English.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  setObjectName(QStringLiteral("studioAdminApp"));
  // The application's own title; the window caption stays the host's.
  setWindowTitle(QString::fromLatin1(kTitle));
  setAutoFillBackground(true);
  setPalette(studioPalette());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_console = new StudioConsole(cloudReady, this);
  layout->addWidget(m_console);
}

void StudioAdminApp::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (m_firstPaintSeen) return;
  m_firstPaintSeen = true;
  // After the first frame, which needs no Myanmar glyphs.
  QTimer::singleShot(0, this, [] { loadMyanmarFallbackFont(); });
}

bool StudioAdminApp::focusNextPrevChild(bool next) {
  // Qt's own focus chain is used only when moveFocusOnScreen returns false.
  return moveFocusOnScreen(this, next) || QWidget::focusNextPrevChild(next);
}

}  // namespace velmora
