#pragma once
// Shared pieces of the users-section tests that run against the local stack:
// a signed-in administrator of the test's own (new account, `admin` claim)
// on the default cloud app, a second writer that passes every security rule,
// unique ids and small readers.

#include <memory>
#include <optional>

#include <QtCore/QString>

#include "cloud/database.h"
#include "cloud/identity.h"

namespace cloud {
class FirestoreClient;
}

namespace userstest {

struct StackSession {
  cloud::IdentityClient* identity = nullptr;
  cloud::DocumentDatabase* database = nullptr;
  QString uid;
};

// Creates an account (with the `admin` claim when `administrator`), signs
// it in on the default cloud app and answers its clients. Once per process.
StackSession signInNewAccount(const QString& prefix, bool administrator);

// Another writer: a database client with the emulator's owner token.
std::unique_ptr<cloud::FirestoreClient> otherWriter();

// "<prefix>-<time><random>", unique to this run.
QString uniqueId(const QString& prefix);

// The stored data of a document, or none when it does not exist.
std::optional<cloud::Value> readDocument(cloud::DocumentDatabase& database, const QString& path);
void writeDocument(cloud::DocumentDatabase& database, const QString& path, const cloud::Value& data);
void deleteDocuments(cloud::DocumentDatabase& database, const QStringList& paths);

// Processes events until `condition` holds or `timeoutMs` passed.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000);

}  // namespace userstest
