#pragma once
// The user app's update notice: the settings document
// `app_settings/user_app_update` that the user app reads, how the update form
// is filled from it (older forms of the document included) and how a save
// checks and writes it through the document writer, with a direct merge write
// as the fallback.

#include <array>
#include <memory>
#include <optional>

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"
#include "cloud/value.h"

namespace velmora {

class ConsoleView;
class StudioConsoleState;
class TextField;
using Value = cloud::Value;

inline constexpr const char* kUserAppUpdatePath = "app_settings/user_app_update";

// The eight platform keys of `platforms`, in the order written, with the
// form label of each link.
struct UpdatePlatform {
  const char* key;
  const char* label;
};
inline constexpr std::array<UpdatePlatform, 8> kUpdatePlatforms{{
    {"phone", "Android phone direct URL"},
    {"tv", "Android TV direct URL"},
    {"tablet", "Android tablet direct URL"},
    {"windows", "Windows direct URL"},
    {"web", "Web app URL"},
    {"linux", "Linux direct URL"},
    {"macos", "macOS direct URL"},
    {"ios", "iOS / iPadOS app URL"},
}};

// The console state's link field of a platform key (null for another key).
TextField* updateLinkField(StudioConsoleState& console, const QString& key);
const TextField* updateLinkField(const StudioConsoleState& console, const QString& key);

QString userAppUpdateSavedText();    // "User app update saved"
QString userAppUpdateInvalidText();  // "Enter version, build, and at least one valid OS download link"
// A link that is no http or https address, with the dialog off.
QString userAppUpdateLinkText();
// A save pressed before the stored settings are known: "The stored update
// settings have not loaded yet. Try again in a moment." while they are on
// their way, "The stored update settings could not be loaded. Check your
// connection and try again." once their stream failed.
QString userAppUpdatePendingText();
QString userAppUpdateUnloadedText();

// The stored link of one platform in `document` (the settings' data): the
// `downloadUrl` of its `platforms` entry (for "phone", of the entry "android"
// when "phone" is missing), empty when that entry has none; `fallback` when
// there is no such entry or `platforms` is not a map.
QString platformDownloadUrl(const Value& document, const QString& key, const QString& fallback = {});

// Whether a trimmed link may not be saved: it is no http or https address
// as parseWebUrl reads it. Empty text is valid.
bool isInvalidDownloadLink(const QString& text);

// The panel's own state: the two switches and whether the form has been
// filled from the stored document; `settingsKnown` records that the first
// snapshot of the document (existing or not) has arrived, `streamFailed`
// that the document's stream has failed (or there is none).
struct UserAppUpdateFormState {
  bool enabled = false;
  bool required = false;
  bool loaded = false;
  bool settingsKnown = false;
  bool streamFailed = false;
};

// The snapshot handler: remembers that the stored settings are known and,
// at the first snapshot that carries document data, fills the switches and
// the twelve texts from it (legacy fields included). Later snapshots do not
// reach the form. Answers whether it filled the form.
bool applyUserAppUpdateSnapshot(StudioConsoleState& console, UserAppUpdateFormState& form,
                                const cloud::DocumentSnapshot& snapshot);

// The document a save writes, in its field order.
Value buildUserAppUpdateDocument(const StudioConsoleState& console, bool enabled, bool required,
                                 const QString& updatedAt, const QString& updatedBy);

// The text a save is refused with, or none. With the dialog enabled: no
// version, a build below 1 (or not a number), no platform link, or any
// invalid link (the legacy one included) give userAppUpdateInvalidText();
// with it off only an invalid link refuses (userAppUpdateLinkText()): the
// viewer app opens these links once the dialog is switched on.
std::optional<QString> userAppUpdateRefusal(const StudioConsoleState& console, bool enabled);

// Checks and writes the settings (mirrored write, merge on, with a direct
// merge write as fallback), then shows "User app update saved" while the
// console is shown. A refused form shows its message and writes nothing; a
// failed write shows describeSaveFailure's text. Never throws.
QCoro::Task<void> saveUserAppUpdate(StudioConsoleState& console, bool enabled, bool required,
                                    std::shared_ptr<ConsoleView> view);

// The "Save update" button: saveUserAppUpdate with the panel's switches, but
// only once the stored settings are known, so that the texts the form held
// before the document arrived can never overwrite it; before that it shows
// why nothing is saved (pending, or the stream failed). Never throws.
QCoro::Task<void> runUserAppUpdateSave(StudioConsoleState& console, UserAppUpdateFormState form,
                                       std::shared_ptr<ConsoleView> view);

}  // namespace velmora
