#pragma once
// The ads form of the console state: save (create or update one `ads`
// document through the mirrored write, a merge write of the database as
// fallback), open a listed ad for editing, cancel editing.
//
// Guards beyond the plain write: while a new ad's save runs, pressing
// "Create ad" again with the same texts writes nothing more (no duplicate
// ad); a new ad keeps the id drawn for its texts until a save of it is
// confirmed, so a retry after a failure whose write landed all the same
// writes that ad again rather than a second one; an update first reads the
// ad and, when another administrator deleted it meanwhile, writes nothing
// and leaves edit mode, or when another administrator saved it since it was
// opened, writes nothing and says so (the form kept); and a save that completes clears the form only when
// it still holds what was saved, so texts typed during the save are kept.

#include <memory>

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"
#include "core/errors.h"
#include "media/consoleview.h"

namespace file_selector {
class FileSelectorService;
}  // namespace file_selector

namespace velmora {

class StudioConsoleState;

// The ads panel as the save action sees it.
class AdFormView : public ConsoleView {
public:
  // refreshOpenSection with an empty change.
  virtual void refreshOpenSection() = 0;
};

// "Update ad" of an ad that is no longer stored: nothing was written.
class AdDeletedMeanwhileError : public MessageError {
public:
  AdDeletedMeanwhileError();
};

// "Update ad" of an ad another administrator saved since it was opened:
// nothing was written; the texts stay, and "Update ad" again writes them.
QString adChangedMeanwhileText();

// An ad whose photo link or action URL is no http or https address: nothing
// is written.
QString adLinksText();

// Heading and button texts of the two modes.
QString adFormHeading(bool editing);      // "Admin ads CRUD" / "Edit admin ad"
QString adSaveButtonText(bool editing);   // "Create ad" / "Update ad"

// What the form holds: the edited-ad id (or null) and the five texts as typed.
QString adFormFingerprint(const StudioConsoleState& console);

// Writes the ad of the form. A blank title writes nothing; a photo link or
// action URL that is no web address (parseWebUrl) fails with a FormatError
// of adLinksText(), writing nothing. Completes when the
// document is written or the fallback has run; fails with the writer's or the
// fallback's error, the form, its id and its mode kept. A repeated "Create
// ad" of a new ad whose save still runs completes at once without writing.
// An update of an ad that is gone fails with AdDeletedMeanwhileError, in new
// ad mode with the texts kept; an update of an ad changed since it was
// opened fails with ChangedMeanwhileError (adChangedMeanwhileText()), in edit
// mode with the texts kept, and the next update writes over that change.
QCoro::Task<void> saveAd(StudioConsoleState& console);

// The save button's action: saveAd, a refresh of the open section at once
// and another when the save has ended; a failure is shown as
// describeSaveFailure's text (AdDeletedMeanwhileError's own) in a 4-second
// bar. Never throws.
QCoro::Task<void> runAdSaveAction(StudioConsoleState& console, std::shared_ptr<AdFormView> view);

// Loads a listed ad into the form (edit mode), from the listed snapshot.
void openAdForEditing(StudioConsoleState& console, const cloud::DocumentSnapshot& adDocument);

// Leaves edit mode and empties the five ad fields (one state change).
void cancelAdEditing(StudioConsoleState& console);

// "Choose image" of the ad image: pickAndOptimizeImage into the ad image text
// field (its own 4-second message included). `selector` may be null.
QCoro::Task<void> pickAdImage(StudioConsoleState& console, file_selector::FileSelectorService* selector,
                              std::shared_ptr<ConsoleView> view);

// The row texts of a listed ad: its title ("Ad" without one), its subtitle.
QString listedAdTitle(const cloud::DocumentSnapshot& adDocument);
QString listedAdSubtitle(const cloud::DocumentSnapshot& adDocument);

// "Delete" of a listed ad: deleteListedDocument, its failure shown as
// describeSaveFailure's text in a 4-second bar. Never throws.
QCoro::Task<void> runAdDeleteAction(cloud::DocumentSnapshot adDocument, std::shared_ptr<ConsoleView> view);

}  // namespace velmora
