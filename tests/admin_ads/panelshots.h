#pragma once
// Renders a section body the way a section page shows it (screen background,
// the page's 20-pixel margins) and saves the picture for a person to look at:
// $VELMORA_BUILD_DIR/screenshots/<name>.png.

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace velmora::testing {

// A page-like frame around `body` (which it takes over), `width` wide.
inline QWidget* pageAround(QWidget* body, int width) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("testPage"));
  page->setAttribute(Qt::WA_StyledBackground);
  page->setStyleSheet(QStringLiteral("QWidget#testPage { background: rgb(8, 11, 18); }"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(20, 20, 20, 20);
  column->addWidget(body);
  column->addStretch(1);
  page->resize(width, page->sizeHint().height());
  page->show();
  QCoreApplication::processEvents();
  page->resize(width, qMax(page->heightForWidth(width), page->sizeHint().height()));
  QCoreApplication::processEvents();
  return page;
}

inline QString saveShot(QWidget* page, const QString& name) {
  const QString dir = qEnvironmentVariable("VELMORA_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  page->grab().save(path);
  return path;
}

}  // namespace velmora::testing
