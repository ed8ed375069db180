#pragma once
// Administration of the local stack's emulators for the gate tests: accounts,
// custom claims and staff_roles documents, written past the security rules.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "core/seededpasswords.h"

namespace gatetest {

struct Account {
  QString uid;
  QString email;
  QString password;
};

QString authEmulatorHost();
QString firestoreEmulatorHost();
QString projectId();

// Answers whether both emulators respond.
bool stackAnswers();

// A new e-mail/password account with a unique address (prefix + random part).
Account createAccount(const QString& prefix);
// Sets the account's custom claims (a JSON object text, "{}" clears them).
void setCustomClaims(const QString& uid, const QByteArray& claimsJson);
void setEmailVerified(const QString& uid, bool verified);
// Disables the account (or enables it again): its tokens are no longer renewed.
void setDisabled(const QString& uid, bool disabled);

// staff_roles/<uid>: writes `active` and `role` (a JSON value each, so tests
// can store wrong types), or deletes the document.
void writeStaffRole(const QString& uid, const QByteArray& activeJson, const QByteArray& roleJson);
void deleteStaffRole(const QString& uid);

using velmora::testing::seededPassword;

}  // namespace gatetest
