/*
 * Turns `staff_roles` documents into moderator list rows, checks a moderator e-mail address, and
 * drives the two back-end actions: creating a moderator and switching a moderator's access.
 * submitNewModerator reaches its form only through the ModeratorCreationView interface and reports
 * on the view's message host. setModeratorActive reports on the host it is given. Both catch every
 * exception, and after each await both check that the view or host is still shown before touching
 * it.
 */
#include "moderatoraccounts.h"

#include "messagesink.h"
#include "valuetext.h"

namespace velmora {

namespace {

// Messages go only to a host that exists and is still shown, since the page may have closed while
// an await was pending.
void showOn(const std::shared_ptr<MessageSink>& host, const QString& text) {
  if (host && host->isShown()) host->showMessage(text);
}

}  // namespace

QString invalidModeratorEmailText() { return QStringLiteral("Enter a valid moderator email address."); }
QString moderatorCreationFailedText() { return QStringLiteral("Could not assign this moderator. Check admin access."); }
QString moderatorAccessFailedText() { return QStringLiteral("Could not update moderator access."); }

cloud::Query moderatorAccountsQuery() {
  return cloud::Query(QStringLiteral("staff_roles")).whereEqualTo(QStringLiteral("role"), Value("moderator"));
}

ModeratorRow moderatorRowOf(const cloud::DocumentSnapshot& document) {
  ModeratorRow row;
  row.id = document.id;
  // One presence check decides both fields, so a document "u1" without `email` gets an empty email
  // and the title "u1".
  const bool hasEmail = hasValueAt(document.data, "email");
  row.email = hasEmail ? textForm(valueAt(document.data, "email")) : QString();
  row.title = hasEmail ? row.email : document.id;
  const Value& active = valueAt(document.data, "active");
  // A string "true" or a number 1 leaves the row inactive; only a JSON boolean true makes it
  // active.
  row.active = active.is_boolean() && active.get<bool>();
  return row;
}

bool isValidModeratorEmail(const QString& email) {
  for (const QChar c : email) {
    if (c.isSpace()) return false;
  }
  if (email.count(QLatin1Char('@')) != 1) return false;
  const qsizetype at = email.indexOf(QLatin1Char('@'));
  if (at < 1) return false;
  const QStringView domain = QStringView(email).mid(at + 1);
  // Some "." with at least one character on each side within the domain.
  for (qsizetype i = 1; i + 1 < domain.size(); ++i) {
    if (domain[i] == QLatin1Char('.')) return true;
  }
  return false;
}

QCoro::Task<void> submitNewModerator(std::shared_ptr<ModeratorCreationView> view) {
  const QString email = view->emailText().trimmed();
  if (!isValidModeratorEmail(email)) {
    showOn(view->messageHost(), invalidModeratorEmailText());
    co_return;
  }
  if (view->isBusy()) co_return;
  view->setBusy(true);
  // The host is taken once before the await, so the failure message goes to the host the page had
  // when the request began.
  const std::shared_ptr<MessageSink> host = view->messageHost();
  bool failed = false;
  try {
    auto reading = createModerator(email);
    const CreatedModerator created = co_await std::move(reading);
    view->clearEmail();
    // The dialog opens only if both the view and its host are still shown after the creation;
    // otherwise a success passes without any message.
    if (view->isShown() && host && host->isShown()) {
      QCoro::Task<void> dialog = view->showCreatedDialog(created);
      co_await std::move(dialog);
    }
  } catch (...) {
    // This also catches a failure of the dialog itself, so an error after a successful creation
    // still shows the creation-failure text.
    failed = true;
  }
  if (failed && view->isShown()) showOn(host, moderatorCreationFailedText());
  // The busy flag is cleared only on a view that is still shown.
  if (view->isShown()) view->setBusy(false);
}

QCoro::Task<void> setModeratorActive(cloud::DocumentSnapshot document, bool active, std::shared_ptr<MessageSink> host) {
  const ModeratorRow row = moderatorRowOf(document);
  try {
    auto writing = setStaffAccess(active, row.email, document.id);
    co_await std::move(writing);
  } catch (...) {
    showOn(host, moderatorAccessFailedText());
  }
}

}  // namespace velmora
