#pragma once
// What the Windows probes run under Wine share: their result lines on
// standard output, and the kit's messages on standard error with a note of
// whether the snapshot streams fell back to polling.

#include <cstdio>
#include <cstdlib>

#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

namespace wineprobe {

// Set once the kit said that the Listen channel does not answer.
inline bool g_fellBack = false;

inline void printLine(const QString& line) {
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

inline void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (context.category && QByteArray(context.category) == "velmora.cloud.streams" &&
      message.contains(QStringLiteral("does not answer"))) {
    g_fellBack = true;
  }
  std::fprintf(stderr, "%s%s%s\n", context.category ? context.category : "", context.category ? ": " : "",
               message.toUtf8().constData());
  std::fflush(stderr);
  if (type == QtFatalMsg) std::abort();
}

// Installs the handler; Wine hands the program no QT_* variable of the Linux
// side, so the kit's stream notes are switched on here.
inline void captureMessages() {
  qInstallMessageHandler(handleMessage);
  QLoggingCategory::setFilterRules(QStringLiteral("velmora.cloud.streams=true"));
}

}  // namespace wineprobe
