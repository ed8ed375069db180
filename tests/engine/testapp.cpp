// A tiny application library for the engine and host tests, loaded by the
// engine as data/app.so. It reports on standard output what it saw:
//   ARGS ["a","b"]      the entry arguments (JSON array)
//   SERVICES a,b        the registrar names whose service it found
//   ROOT_PLACED         when runApp has been called
//   ROOT_DESTROYED      when its root screen is deleted (engine shut down)
// Environment: TESTAPP_ROOT_DELAY_MS delays runApp; TESTAPP_NO_ROOT skips it;
// TESTAPP_CLOSE_AFTER_MS asks the window to close that long after runApp.

#include <cstdio>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "veneer/binding.h"

namespace {

void say(const QByteArray& line) {
  std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class TestRoot final : public QWidget {
  Q_DISABLE_COPY_MOVE(TestRoot)

public:
  TestRoot() {
    setObjectName(QStringLiteral("testapp_root"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(8, 11, 18));
    colours.setColor(QPalette::WindowText, QColor(78, 230, 168));
    setPalette(colours);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Velmora test application"), this);
    title->setObjectName(QStringLiteral("testapp_title"));
    QFont font = title->font();
    font.setPointSize(28);
    title->setFont(font);
    layout->addWidget(title, 0, Qt::AlignCenter);
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("testapp_field"));
    field->setPlaceholderText(QStringLiteral("type here"));
    layout->addWidget(field);
  }
  ~TestRoot() override { say("ROOT_DESTROYED"); }
};

void placeRoot() {
  veneer::Binding& binding = veneer::Binding::ensureInitialized();
  binding.runApp(std::make_unique<TestRoot>());
  say("ROOT_PLACED");
  if (qEnvironmentVariableIsSet("TESTAPP_CLOSE_AFTER_MS")) {
    QWidget* view = binding.viewWidget();
    QTimer::singleShot(qEnvironmentVariableIntValue("TESTAPP_CLOSE_AFTER_MS"), view, [view] { view->window()->close(); });
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void veneer_app_main() {
  veneer::Binding& binding = veneer::Binding::ensureInitialized();
  QJsonArray arguments;
  for (const QString& argument : binding.entryArguments()) arguments.append(argument);
  say("ARGS " + QJsonDocument(arguments).toJson(QJsonDocument::Compact));
  QStringList found;
  for (const char* name : {"CloudFirestorePluginCApi", "FileSelectorWindows", "FirebaseAuthPluginCApi",
                           "FirebaseCorePluginCApi"}) {
    if (binding.service(QString::fromLatin1(name))) found << QString::fromLatin1(name);
  }
  say("SERVICES " + found.join(QLatin1Char(',')).toUtf8());
  if (qEnvironmentVariableIsSet("TESTAPP_NO_ROOT")) return;
  const int delay = qEnvironmentVariableIntValue("TESTAPP_ROOT_DELAY_MS");
  if (delay > 0) {
    QTimer::singleShot(delay, binding.viewWidget(), &placeRoot);
  } else {
    placeRoot();
  }
}

// A second entry routine, selected by name.
extern "C" __attribute__((visibility("default"))) void testapp_other_entry() { say("OTHER_ENTRY"); }
