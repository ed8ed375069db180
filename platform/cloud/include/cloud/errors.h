#pragma once

#include <exception>
#include <string>

#include <QtCore/QString>

namespace cloud {

// An error of the cloud services. `code` is the service's error code in the
// form the official SDKs report it: for the identity service "invalid-email",
// "invalid-credential", "wrong-password", "user-not-found", "user-disabled",
// "network-request-failed", "too-many-requests", "operation-not-allowed", ...;
// for the database "permission-denied", "unauthenticated", "unavailable",
// "deadline-exceeded", "not-found", "resource-exhausted", "invalid-argument",
// "aborted", "already-exists", "failed-precondition", ... . `plugin` names the
// client ("firebase_auth", "cloud_firestore", "firebase_core").
class CloudError : public std::exception {
public:
  CloudError(QString plugin, QString code, QString message)
      : m_plugin(std::move(plugin)), m_code(std::move(code)), m_message(std::move(message)),
        m_what(("[" + m_plugin + "/" + m_code + "] " + m_message).toStdString()) {}

  const QString& plugin() const { return m_plugin; }
  const QString& code() const { return m_code; }
  const QString& message() const { return m_message; }
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  QString m_plugin;
  QString m_code;
  QString m_message;
  std::string m_what;
};

}  // namespace cloud
