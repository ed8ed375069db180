// A Qt plugin that the Wine tests load into the console beside the program
// (generic/velmorascreenprobe.dll, QT_QPA_GENERIC_PLUGINS=velmorascreenprobe).
// It only looks: whenever what the console shows changed, it writes every
// visible label (or unnamed widget with an accessible name), button and text
// field (its kind, object name, place on the
// screen in pixels and text) and the font families it can draw with to the
// file that VELMORA_SCREEN_PROBE_FILE names, so that a test outside the process can wait for a screen and click
// into it as a person would. Field contents are never written.

#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtGui/QGenericPlugin>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

namespace {

QString describe(const QWidget* widget) {
  QString kind;
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    kind = QStringLiteral("label");
    text = label->text();
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    kind = QStringLiteral("button");
    text = button->text();
  } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
    kind = QStringLiteral("field");
    text = field->placeholderText();
  } else if (!widget->objectName().isEmpty()) {
    kind = QStringLiteral("widget");
  } else if (!widget->accessibleName().isEmpty()) {
    // A text drawn by a widget of the console's own (a message bar's line).
    kind = QStringLiteral("label");
    text = widget->accessibleName();
  } else {
    return {};
  }
  const qreal ratio = widget->devicePixelRatioF();
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
  return QStringLiteral("%1\t%2\t%3,%4,%5,%6\t%7\n")
      .arg(kind, widget->objectName())
      .arg(qRound(origin.x() * ratio))
      .arg(qRound(origin.y() * ratio))
      .arg(qRound(widget->width() * ratio))
      .arg(qRound(widget->height() * ratio))
      .arg(text);
}

class ScreenProbe final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ScreenProbe)

public:
  explicit ScreenProbe(QString file) : m_file(std::move(file)) {
    auto* timer = new QTimer(this);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, &ScreenProbe::look);
    timer->start();
  }

private:
  void look() {
    QString shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      shown += describe(top);
      for (QWidget* widget : top->findChildren<QWidget*>()) {
        if (widget->isVisible()) shown += describe(widget);
      }
    }
    // The font families the console can draw with.
    for (const QString& family : QFontDatabase::families()) shown += QStringLiteral("family\t\t\t%1\n").arg(family);
    if (shown == m_written) return;
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(shown.toUtf8()) < 0 || !file.commit()) return;
    m_written = shown;
  }

  QString m_file;
  QString m_written;
};

}  // namespace

class ScreenProbePlugin final : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "screenprobe.json")

public:
  QObject* create(const QString& key, const QString&) override {
    const QString file = qEnvironmentVariable("VELMORA_SCREEN_PROBE_FILE");
    if (key != QLatin1String("velmorascreenprobe") || file.isEmpty()) return nullptr;
    return new ScreenProbe(file);
  }
};

#include "screenprobe.moc"
