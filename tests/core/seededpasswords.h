#pragma once
// The generated passwords of the local stack's seeded accounts ("admin",
// "moderator", "norole"), which devstack/stack.sh keeps in its state folder
// (VELMORA_DEVSTACK_STATE, else devstack/.state of the source tree).

#include <QtCore/QFile>
#include <QtCore/QString>

namespace velmora::testing {

inline QString devstackStateDir() {
  const QString configured = qEnvironmentVariable("VELMORA_DEVSTACK_STATE");
  if (!configured.isEmpty()) return configured;
  return qEnvironmentVariable("VELMORA_SOURCE_DIR", QStringLiteral(".")) + QStringLiteral("/devstack/.state");
}

// Empty when the stack has not been started.
inline QString seededPassword(const QString& key) {
  QFile file(devstackStateDir() + u'/' + key + QStringLiteral("-password"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).trimmed();
}

}  // namespace velmora::testing
