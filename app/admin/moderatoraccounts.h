#pragma once
// The moderators section's logic: the live query of moderator accounts, the
// rows it shows, the creation of a moderator account and the revoke and
// restore of a moderator's access, all through the studio back-end (the
// console never writes `staff_roles` itself).

#include <memory>

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"
#include "studioclient.h"

namespace velmora {

class MessageSink;

// Texts of the section.
QString invalidModeratorEmailText();      // "Enter a valid moderator email address."
QString moderatorCreationFailedText();    // "Could not assign this moderator. Check admin access."
QString moderatorAccessFailedText();      // "Could not update moderator access."

// `staff_roles` where `role` equals "moderator", in the database's order.
cloud::Query moderatorAccountsQuery();

// One line of the moderator list.
struct ModeratorRow {
  QString id;
  QString title;   // the text form of `email`, or the id when there is none
  QString email;   // the text form of `email`, empty when there is none
  bool active = false;  // `active` is exactly true
};
ModeratorRow moderatorRowOf(const cloud::DocumentSnapshot& document);

// Exactly one "@" with at least one character before it; after it a "." with
// at least one character on each side; no white space anywhere.
bool isValidModeratorEmail(const QString& email);

// The creation form as the logic sees it. The panel implements it over its
// widgets (and reports itself gone once it is closed); tests over values.
class ModeratorCreationView {
public:
  virtual ~ModeratorCreationView() = default;
  virtual bool isShown() const = 0;
  // The message-bar host of the panel's page; null when there is none.
  virtual std::shared_ptr<MessageSink> messageHost() = 0;
  virtual QString emailText() const = 0;
  virtual void clearEmail() = 0;
  virtual bool isBusy() const = 0;
  virtual void setBusy(bool busy) = 0;
  // Opens the created dialog and completes when it has been closed.
  virtual QCoro::Task<void> showCreatedDialog(CreatedModerator created) = 0;
};

// The creation button's action: checks the trimmed e-mail (even while a
// creation runs), ignores the request while one runs, creates the account,
// empties the field and shows the created dialog until it is closed; any
// failure shows the creation-failure text. Never throws.
QCoro::Task<void> submitNewModerator(std::shared_ptr<ModeratorCreationView> view);

// Revoke (active false) or restore (true) through the back-end, sending the
// document's e-mail (empty when it has none). Success shows nothing: the row
// changes when the write reaches the live list. A failure shows the access
// failure text on `host` while it is shown. Never throws.
QCoro::Task<void> setModeratorActive(cloud::DocumentSnapshot document, bool active, std::shared_ptr<MessageSink> host);

}  // namespace velmora
