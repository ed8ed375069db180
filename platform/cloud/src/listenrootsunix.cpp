#include "listenroots.h"

#include <optional>
#include <set>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QSslCertificate>

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace cloud {
namespace {

// The folders in which Qt's OpenSSL back-end looks roots up by hash link.
const QStringList& certificateFolders() {
  static const QStringList folders{
      QStringLiteral("/etc/ssl/certs/"),       QStringLiteral("/usr/lib/ssl/certs/"),
      QStringLiteral("/usr/share/ssl/"),       QStringLiteral("/usr/local/ssl/"),
      QStringLiteral("/var/ssl/certs/"),       QStringLiteral("/usr/local/ssl/certs/"),
      QStringLiteral("/etc/openssl/certs/"),   QStringLiteral("/opt/openssl/certs/"),
      QStringLiteral("/etc/ssl/")};
  return folders;
}

// The subject hash OpenSSL looks a certificate up by.
std::optional<unsigned long> subjectHash(const QByteArray& pem) {
  BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
  if (!bio) return std::nullopt;
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!certificate) return std::nullopt;
  const unsigned long hash = X509_subject_name_hash(certificate);
  X509_free(certificate);
  return hash;
}

}  // namespace

std::string hashLinkedCertificates(const QStringList& folders) {
  static const QRegularExpression linkName(QStringLiteral("^([0-9a-f]{8})\\.[0-9]+$"));
  std::set<QByteArray> seen;  // DER of each root taken
  std::string pem;
  for (const QString& folder : folders) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::System, QDir::Name)) {
      const QRegularExpressionMatch match = linkName.match(name);
      if (!match.hasMatch()) continue;
      QFile file(dir.filePath(name));
      if (!file.open(QIODevice::ReadOnly)) continue;
      // OpenSSL reads the first certificate of a linked file.
      const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
      if (certificates.isEmpty()) continue;
      const QByteArray text = certificates.first().toPem();
      const std::optional<unsigned long> hash = subjectHash(text);
      if (!hash || QStringLiteral("%1").arg(*hash, 8, 16, QLatin1Char('0')) != match.captured(1)) continue;
      if (!seen.insert(certificates.first().toDer()).second) continue;
      pem += text.toStdString();
    }
  }
  return pem;
}

// (No link at all leaves the text empty, and gRPC would fall back on roots of
// its own; REST trusts nothing then either, and fails before any stream.)
const std::string& listenRootCertificates() {
  static const std::string roots = hashLinkedCertificates(certificateFolders());
  return roots;
}

}  // namespace cloud
