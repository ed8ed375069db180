#include "listenroots.h"

#include <set>

#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

namespace cloud {

// Qt reads the system's ROOT store here, the store Schannel verifies against.
const std::string& listenRootCertificates() {
  static const std::string roots = [] {
    std::set<QByteArray> seen;
    std::string pem;
    for (const QSslCertificate& certificate : QSslConfiguration::systemCaCertificates()) {
      if (seen.insert(certificate.toDer()).second) pem += certificate.toPem().toStdString();
    }
    return pem;
  }();
  return roots;
}

}  // namespace cloud
