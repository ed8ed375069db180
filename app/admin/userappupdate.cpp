/*
 * Moves the user-app update settings between one stored document and the console's form fields.
 * applyUserAppUpdateSnapshot fills the fields once, taking platform links from the platforms map
 * or else from older flat fields. buildUserAppUpdateDocument turns the trimmed fields back into a
 * document that writes every platform key. A save runs through runUserAppUpdateSave, which waits
 * for the first snapshot, and then saveUserAppUpdate. That step checks the form with
 * userAppUpdateRefusal, writes through DocumentWriter with directMergeWrite as the fallback task,
 * and reports the outcome to the view.
 */
#include "userappupdate.h"

#include <QtCore/QPointer>

#include "cloud/identity.h"
#include "cloudservices.h"
#include "consoleview.h"
#include "documentwriter.h"
#include "errors.h"
#include "isotime.h"
#include "mediasave.h"
#include "studioconsolestate.h"
#include "weburl.h"
#include "valuetext.h"

namespace velmora {

namespace {

// The flat link fields of older documents, by platform key.
const char* legacyFlatField(const QString& key) {
  // Only six of the eight platforms have a flat field: "tv" and "tablet" get nullptr, and their
  // fallback is then empty.
  if (key == u"phone") return "androidDownloadUrl";
  if (key == u"windows") return "windowsDownloadUrl";
  if (key == u"web") return "webDownloadUrl";
  if (key == u"linux") return "linuxDownloadUrl";
  if (key == u"macos") return "macosDownloadUrl";
  if (key == u"ios") return "iosDownloadUrl";
  return nullptr;
}

// The build number typed: an integer, 0 when it does not parse.
qint64 buildNumberOf(const QString& text) { return readInteger(text.trimmed()).value_or(0); }

QCoro::Task<void> directMergeWrite(QString path, Value document) {
  cloud::DocumentDatabase* database = documentDatabase();
  // A missing database raises an error instead of quietly writing nothing.
  if (!database) throw MessageError(QStringLiteral("The cloud database is not ready."));
  cloud::SetOptions options;
  // Merge keeps any stored fields that the built document does not name.
  options.merge = true;
  auto writing = database->setDocument(path, document, options);
  co_await std::move(writing);
}

QString signedInEmail() {
  cloud::IdentityClient* identity = identityClient();
  // With no identity client, no signed-in user or no email, this yields empty text, and updatedBy
  // is stored empty.
  const cloud::UserPtr user = identity ? identity->currentUser() : nullptr;
  return user ? user->email().value_or(QString()) : QString();
}

}  // namespace

const TextField* updateLinkField(const StudioConsoleState& console, const QString& key) {
  if (key == u"phone") return &console.updatePhoneLink;
  if (key == u"tv") return &console.updateTvLink;
  if (key == u"tablet") return &console.updateTabletLink;
  if (key == u"windows") return &console.updateWindowsLink;
  if (key == u"web") return &console.updateWebLink;
  if (key == u"linux") return &console.updateLinuxLink;
  if (key == u"macos") return &console.updateMacosLink;
  if (key == u"ios") return &console.updateIosLink;
  return nullptr;
}

TextField* updateLinkField(StudioConsoleState& console, const QString& key) {
  // Both overloads share one key table: the const overload finds the field and const_cast hands it
  // back mutable, since the console passed here is non-const.
  return const_cast<TextField*>(updateLinkField(std::as_const(console), key));
}

QString userAppUpdateSavedText() { return QStringLiteral("User app update saved"); }

QString userAppUpdateInvalidText() {
  return QStringLiteral("Enter version, build, and at least one valid OS download link");
}

QString userAppUpdateLinkText() {
  return QStringLiteral("Enter an http:// or https:// address in every download link, or leave it empty");
}

QString userAppUpdatePendingText() {
  return QStringLiteral("The stored update settings have not loaded yet. Try again in a moment.");
}

QString userAppUpdateUnloadedText() {
  return QStringLiteral("The stored update settings could not be loaded. Check your connection and try again.");
}

QString platformDownloadUrl(const Value& document, const QString& key, const QString& fallback) {
  const Value& platforms = valueAt(document, "platforms");
  if (!platforms.is_object()) return fallback;
  const std::string name = cloud::toStd(key);
  // The phone link also reads an "android" entry, but only when no "phone" entry exists.
  const Value* entry = platforms.contains(name) ? &platforms.at(name) : nullptr;
  if (!entry && key == u"phone" && platforms.contains("android")) entry = &platforms.at("android");
  // An entry that is present but is not a map yields the fallback, just as a missing entry does.
  if (!entry || !entry->is_object()) return fallback;
  return textForm(valueAt(*entry, "downloadUrl"));
}

bool isInvalidDownloadLink(const QString& text) {
  if (text.isEmpty()) return false;
  return !parseWebUrl(text);
}

bool applyUserAppUpdateSnapshot(StudioConsoleState& console, UserAppUpdateFormState& form,
                                const cloud::DocumentSnapshot& snapshot) {
  // Set before the exists check: a missing document still counts as known, so a save may then
  // create a fresh one.
  form.settingsKnown = true;
  // Once loaded is set, this returns early and leaves the admin's edits untouched.
  if (!snapshot.exists || form.loaded) return false;
  form.loaded = true;
  const Value& data = snapshot.data;
  // Only a real boolean true turns a switch on; a string "true" or the number 1 leaves it off.
  const auto isTrue = [&](const char* key) {
    const Value& v = valueAt(data, key);
    return v.is_boolean() && v.get<bool>();
  };
  form.enabled = isTrue("enabled");
  form.required = isTrue("required");
  console.updateVersion.setText(textForm(valueAt(data, "version")));
  console.updateBuildNumber.setText(textForm(valueAt(data, "buildNumber")));
  for (const UpdatePlatform& platform : kUpdatePlatforms) {
    const QString key = QString::fromLatin1(platform.key);
    const char* flat = legacyFlatField(key);
    // The flat field matters only when platformDownloadUrl finds no usable platforms entry for
    // this key.
    const QString fallback = flat ? textForm(valueAt(data, flat)) : QString();
    updateLinkField(console, key)->setText(platformDownloadUrl(data, key, fallback));
  }
  // The legacy top-level link has its own form field, separate from the per-platform links.
  console.updateLegacyLink.setText(textForm(valueAt(data, "downloadUrl")));
  console.updateReleaseNotes.setText(textForm(valueAt(data, "notes")));
  return true;
}

Value buildUserAppUpdateDocument(const StudioConsoleState& console, bool enabled, bool required,
                                 const QString& updatedAt, const QString& updatedBy) {
  Value platforms = Value::object();
  for (const UpdatePlatform& platform : kUpdatePlatforms) {
    const QString link = updateLinkField(console, QString::fromLatin1(platform.key))->text().trimmed();
    // Every platform is written, empty links included, so clearing a link replaces the stored
    // value despite the merge.
    platforms[platform.key] = Value{{"downloadUrl", cloud::toStd(link)}};
  }
  Value document = Value::object();
  document["enabled"] = enabled;
  document["required"] = required;
  document["version"] = cloud::toStd(console.updateVersion.text().trimmed());
  // Stored as an integer rather than as the typed text.
  document["buildNumber"] = buildNumberOf(console.updateBuildNumber.text());
  document["downloadUrl"] = cloud::toStd(console.updateLegacyLink.text().trimmed());
  document["platforms"] = std::move(platforms);
  document["notes"] = cloud::toStd(console.updateReleaseNotes.text().trimmed());
  document["updatedAt"] = cloud::toStd(updatedAt);
  document["updatedBy"] = cloud::toStd(updatedBy);
  return document;
}

std::optional<QString> userAppUpdateRefusal(const StudioConsoleState& console, bool enabled) {
  bool anyLink = false;
  // The legacy link is checked for validity, but it never sets anyLink, so it cannot stand in for
  // a platform link.
  bool invalid = isInvalidDownloadLink(console.updateLegacyLink.text().trimmed());
  for (const UpdatePlatform& platform : kUpdatePlatforms) {
    const QString link = updateLinkField(console, QString::fromLatin1(platform.key))->text().trimmed();
    anyLink = anyLink || !link.isEmpty();
    invalid = invalid || isInvalidDownloadLink(link);
  }
  // With the dialog off, an otherwise empty form may be saved, for example to switch the notice
  // off without filling anything in.
  if (!enabled) return invalid ? std::optional<QString>(userAppUpdateLinkText()) : std::nullopt;
  // For example, version "2.1", build "0" and one valid link are refused, because the build must
  // be at least 1.
  if (console.updateVersion.text().trimmed().isEmpty() || buildNumberOf(console.updateBuildNumber.text()) < 1 ||
      !anyLink || invalid)
    return userAppUpdateInvalidText();
  return std::nullopt;
}

QCoro::Task<void> saveUserAppUpdate(StudioConsoleState& console, bool enabled, bool required,
                                    std::shared_ptr<ConsoleView> view) {
  // A refusal ends the save before any write, so nothing partial is stored.
  if (const std::optional<QString> refusal = userAppUpdateRefusal(console, enabled)) {
    view->showMessage(*refusal);
    co_return;
  }
  const QString path = QString::fromLatin1(kUserAppUpdatePath);
  // The time and the signer are taken once, so the fallback lambda's copy writes the same document
  // as the mirrored write.
  const Value document = buildUserAppUpdateDocument(console, enabled, required, currentIsoUtcTimeText(), signedInEmail());
  std::exception_ptr failure;
  try {
    // The task is made before the co_await, not inside it: GCC 12 destroys
    // the temporaries of a co_await expression twice.
    QCoro::Task<void> write = DocumentWriter::instance().writeDocument(
        path, document, [path, document] { return directMergeWrite(path, document); });
    co_await std::move(write);
  } catch (...) {
    // The failure is only kept here; the message is chosen after the view check below.
    failure = std::current_exception();
  }
  // A console closed during the write gets no message; the shared view object stays alive long
  // enough to be asked.
  if (!view->isShown()) co_return;
  view->showMessage(failure ? describeSaveFailure(failure) : userAppUpdateSavedText());
}

QCoro::Task<void> runUserAppUpdateSave(StudioConsoleState& console, UserAppUpdateFormState form,
                                       std::shared_ptr<ConsoleView> view) {
  // form is a copy, so these flags are the ones at the moment of the press, not any that arrive
  // later.
  if (!form.settingsKnown) {
    // Before the first snapshot, a failed stream and a still-pending one show different hints.
    view->showMessage(form.streamFailed ? userAppUpdateUnloadedText() : userAppUpdatePendingText());
    co_return;
  }
  // view is moved on, so this coroutine does not touch it after this call.
  QCoro::Task<void> save = saveUserAppUpdate(console, form.enabled, form.required, std::move(view));
  co_await std::move(save);
}

}  // namespace velmora
