#pragma once
// What the tls tests read of the local stack's TLS front (devstack/tlsfront.sh):
// its logs, each from a mark on, and how the public names resolve here. The
// tests run inside the front's namespaces (run-in-front.sh), where those names
// lead to the front on 127.0.0.1:443.

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QHostInfo>

namespace tlstest {

inline const QStringList kPublicNames = {
    QStringLiteral("identitytoolkit.googleapis.com"), QStringLiteral("securetoken.googleapis.com"),
    QStringLiteral("firestore.googleapis.com"), QStringLiteral("studio.velmora.test")};

// The front's state folder (certificates, logs), set by devstack/tlsfront.sh run.
inline QString frontState() { return qEnvironmentVariable("VELMORA_TLS_STATE"); }

// One of the front's logs (logs/<name>.log), read from a mark on: the lines
// that nginx wrote since. nginx writes a request's line when it ends.
class FrontLog {
public:
  explicit FrontLog(const QString& name)
      : m_path(frontState() + QStringLiteral("/logs/") + name + QStringLiteral(".log")) {
    mark();
  }
  void mark() { m_offset = QFile(m_path).size(); }
  QStringList linesSinceMark() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    file.seek(m_offset);
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  // The lines since the mark that match `pattern`.
  QStringList matching(const QString& pattern) const {
    return linesSinceMark().filter(QRegularExpression(pattern));
  }
  QString path() const { return m_path; }

private:
  QString m_path;
  qint64 m_offset = 0;
};

// Empty when `host` resolves, through the system's resolver, to loopback
// addresses only; else what it resolved to.
inline QString nonLoopbackAnswer(const QString& host) {
  const QHostInfo info = QHostInfo::fromName(host);
  if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
    return QStringLiteral("no address (%1)").arg(info.errorString());
  for (const QHostAddress& address : info.addresses()) {
    if (!address.isLoopback()) return address.toString();
  }
  return {};
}

}  // namespace tlstest
