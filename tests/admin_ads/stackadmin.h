#pragma once
// Signs a fresh administrator of its own in against the local stack (Auth
// and Firestore emulators, the studio back-end stand-in) and installs the
// cloud clients as the application's, for the tests of the ads and
// notifications writes.

#include <optional>

#include <QtCore/QString>

namespace cloud {
class IdentityClient;
class DocumentDatabase;
}  // namespace cloud

namespace velmora::testing {

struct StackAdmin {
  cloud::IdentityClient* identity = nullptr;
  cloud::DocumentDatabase* database = nullptr;
  QString email;
  QString stamp;  // unique to this run, for ids and titles
};

// Fails the process (qFatal) when the stack cannot be reached.
StackAdmin signInStackAdmin(const QString& accountPrefix);

// Points the studio client at `baseUrl` (a scripted server, a relay).
void useStudioBaseUrl(const QString& baseUrl);
// The back-end of the local stack.
QString stackStudioBaseUrl();

// A port on 127.0.0.1 where nothing listens.
quint16 closedLoopbackPort();

}  // namespace velmora::testing
