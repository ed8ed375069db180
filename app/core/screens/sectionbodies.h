#pragma once
// The plug-in point of the section bodies: each later area registers the
// builder of its body here, and ConsoleSectionSwitch calls it with what the
// body receives. A section without a builder opens with an empty body.
//
// Register from a .cpp of the area's screens library, for example:
//
//   namespace {
//   const velmora::SectionBodyRegistration kAds{velmora::SectionBodyKind::ads,
//       [](const velmora::SectionBodyContext& c) -> QWidget* { return new AdsPanel(c, c.context); }};
//   }
//
// (the app library links every screens library whole, so the registration
// runs at load time), or call registerSectionBody() before the console opens.

#include <functional>
#include <optional>

#include <QtCore/QString>

#include "adminsection.h"
#include "sectionpagerecord.h"

class QWidget;

namespace velmora {

class StudioConsoleState;

enum class SectionBodyKind {
  mediaEditor,   // MediaEditorForm, sections media and ongoing
  mediaLibrary,  // MediaLibraryPanel, sections media and ongoing
  moderators,    // ModeratorsPanel
  genres,        // GenreSectionsPanel: newGenre field, addGenreSection
  ads,           // AdsPanel: five ad fields, editing flag, save, cancel, edit, pickAdImage
  notifications, // NotificationsPanel: four fields, publishNotification, publishing flag
  updates,       // UserAppUpdatePanel: twelve update fields, saveUserAppUpdate(enabled, required)
  users,         // UsersPanel
  settings,      // TelegramIngestSettingsPanel
};

// What every body builder receives. The actions that change the console
// state live with the areas that define them; they take `state` and `refresh`
// from here (see afterChange).
struct SectionBodyContext {
  StudioConsoleState* state = nullptr;
  // Parent of the body, below the page's StaffSessionScope.
  QWidget* context = nullptr;
  AdminSection section = AdminSection::media;
  bool wide = false;
  RefreshAction refresh;

  bool cloudReady = false;
  bool isModerator = false;
  // The signed-in moderator's uid; none for an administrator.
  std::optional<QString> ownerUid;
  // True for the section ongoing.
  bool ongoingOnly = false;
  // The value of sectionRefreshCounter when the body was built.
  int refreshCounter = 0;

  // Wraps a console-state action the way every body action runs: the work
  // first (an asynchronous one is started), then `refresh` with an empty change.
  std::function<void()> afterChange(std::function<void()> work) const;
};

using SectionBodyBuilder = std::function<QWidget*(const SectionBodyContext&)>;

// A body that wants to hear of page refreshes implements this next to its
// QWidget base. A refresh (sectionRefreshCounter raised) does not rebuild the
// body: it keeps its own state (a typed query, an open editor) and gets the
// context again, with the new counter value. A switch between the wide and
// the narrow arrangement does not rebuild it either: a body is built once per
// page.
class SectionBody {
public:
  virtual ~SectionBody() = default;
  virtual void refreshSectionBody(const SectionBodyContext& context) = 0;
};

// Replaces the builder of `kind` (an empty builder removes it).
void registerSectionBody(SectionBodyKind kind, SectionBodyBuilder builder);
// The builder of `kind`, or an empty function.
SectionBodyBuilder sectionBodyBuilder(SectionBodyKind kind);
// The body kind of a section; media and ongoing have two bodies (editor and
// library), and this answers only the first of them.
SectionBodyKind sectionBodyKindOf(AdminSection section);

struct SectionBodyRegistration {
  SectionBodyRegistration(SectionBodyKind kind, SectionBodyBuilder builder) {
    registerSectionBody(kind, std::move(builder));
  }
};

}  // namespace velmora
