/*
 * Runs the console's notification form: the checks on its inputs, the record that is written, and
 * the publish action that sends the record through the console's notification SaveQueue. A
 * fingerprint of the four trimmed inputs ties a reserved document id to one set of inputs. A
 * repeated publish of the same inputs therefore reuses the id, while changed inputs draw a new
 * one. publishNotification sets the console's publishing flag around the save. After the await, it
 * touches the console and the message host only while they are still mounted and shown.
 */
#include "notificationpublish.h"

#include <QtCore/QPointer>

#include "cloud/identity.h"
#include "core/cloudservices.h"
#include "core/isotime.h"
#include "core/savequeue.h"
#include "core/studioconsolestate.h"
#include "core/valuetext.h"
#include "core/weburl.h"
#include "listeddocument.h"
#include "media/mediasave.h"
#include "notificationsavetarget.h"

namespace velmora {

namespace {

// The signed-in account's e-mail address, empty without one.
QString signedInEmail() {
  cloud::IdentityClient* identity = identityClient();
  // Without an identity client or a signed-in user, `createdBy` is written as empty text.
  const cloud::UserPtr user = identity ? identity->currentUser() : nullptr;
  if (!user) return {};
  return user->email().value_or(QString());
}

bool consoleShown(const QPointer<StudioConsoleState>& console, const ConsoleView& view) {
  // The console is held by a QPointer, so a destroyed state reads as null and counts as not shown.
  return console && console->mounted() && view.isShown();
}

}  // namespace

QString notificationPublishedText() { return QStringLiteral("Notification published"); }

QString sendNotificationText() { return QStringLiteral("Send notification"); }

QString notificationPublishingText() { return QStringLiteral("Publishing\u2026"); }

QString notificationFingerprint(const StudioConsoleState& console) {
  Value inputs = Value::array();
  for (const TextField* field :
       {&console.notificationName, &console.notificationImageUrl, &console.notificationLink,
        &console.notificationMediaId}) {
    // The inputs are trimmed, so spaces added around an input change neither the fingerprint nor
    // the reserved id.
    inputs.push_back(textValue(field->text().trimmed()));
  }
  return compactJsonText(inputs);
}

cloud::Value buildNotificationRecord(const QString& createdAt, const QString& createdBy, const QString& link,
                                     const QString& mediaId, const QString& photoUrl, const QString& title) {
  Value record = Value::object();
  record["title"] = textValue(title.trimmed());
  record["body"] = "";
  record["photoUrl"] = textValue(photoUrl.trimmed());
  record["link"] = textValue(link.trimmed());
  record["mediaId"] = textValue(mediaId.trimmed());
  // `createdAt` and `createdBy` are stored as given, without trimming.
  record["createdAt"] = textValue(createdAt);
  record["createdBy"] = textValue(createdBy);
  return record;
}

SaveQueue& ensureNotificationSaveQueue(StudioConsoleState& console) {
  if (!console.notificationSaveQueue) {
    // The target captures documentDatabase() at this first use. If that is null, reserving an id
    // throws the target's logic error, which the publish catches and reports.
    console.notificationSaveQueue =
        std::make_unique<SaveQueue>(std::make_unique<NotificationSaveTarget>(documentDatabase()));
  }
  return *console.notificationSaveQueue;
}

QString notificationLinksText() {
  return QStringLiteral("Enter an http:// or https:// address as \"Poster / photo URL\" and \"Open link\", or "
                        "leave them empty. Nothing was published.");
}

QCoro::Task<void> publishNotification(StudioConsoleState& consoleRef, std::shared_ptr<ConsoleView> view) {
  // This flag blocks a second click while a save is in flight.
  if (consoleRef.notificationPublishing) co_return;
  if (consoleRef.notificationName.text().trimmed().isEmpty()) co_return;
  // The viewer app opens both links.
  if (!isEmptyOrWebUrl(consoleRef.notificationImageUrl.text()) || !isEmptyOrWebUrl(consoleRef.notificationLink.text())) {
    view->showMessage(notificationLinksText());
    co_return;
  }

  // The QPointer guards the console across the await, since the plain reference cannot tell
  // whether the state was destroyed meanwhile.
  const QPointer<StudioConsoleState> console(&consoleRef);
  const std::shared_ptr<MessageSink> host = view->messageHost();
  // The fingerprint is taken before the save, so the later comparison can see whether the form was
  // edited while the save ran.
  const QString fingerprint = notificationFingerprint(consoleRef);

  std::exception_ptr failure;
  try {
    SaveQueue& queue = ensureNotificationSaveQueue(consoleRef);
    // For example, publishing "Hi" reserves id X. A failed save keeps X, so the retry writes X
    // again, while editing the title to "Hello" draws a new id.
    if (!consoleRef.pendingNotificationId || consoleRef.lastNotificationFingerprint != fingerprint) {
      consoleRef.pendingNotificationId = queue.reserveNewDocumentId();
      consoleRef.lastNotificationFingerprint = fingerprint;
    }
    const QString documentId = *consoleRef.pendingNotificationId;

    // The flag is set inside the try, after the id is in place, so a failure while reserving the
    // id never leaves it set.
    consoleRef.notificationPublishing = true;
    consoleRef.notifyChanged();
    consoleRef.sectionRefreshCounter.increment();

    const Value record =
        buildNotificationRecord(currentIsoUtcTimeText(), signedInEmail(), consoleRef.notificationLink.text(),
                                consoleRef.notificationMediaId.text(), consoleRef.notificationImageUrl.text(),
                                consoleRef.notificationName.text());
    QCoro::Task<void> save = queue.enqueueSave(true, fingerprint, documentId, record);
    co_await std::move(save);
  } catch (...) {
    failure = std::current_exception();
  }

  if (!failure) {
    // After a success on a page that is gone, nothing else runs: neither the form nor the flag is
    // touched.
    if (!consoleShown(console, *view)) co_return;
    // The form and the pending id are cleared only when the inputs still match what was saved.
    // Edits made during the save stay in the form, and their differing fingerprint draws a fresh
    // id on the next publish.
    if (notificationFingerprint(*console) == fingerprint) {
      console->notificationName.clear();
      console->notificationImageUrl.clear();
      console->notificationLink.clear();
      console->notificationMediaId.clear();
      console->pendingNotificationId.reset();
      console->lastNotificationFingerprint.reset();
    }
    if (host && host->isShown()) host->showMessage(notificationPublishedText());
  } else if (consoleShown(console, *view) && host && host->isShown()) {
    // describeSaveFailure turns the captured exception into the bar's text.
    host->showMessage(describeSaveFailure(failure));
  }

  // This is reached after both success and failure; the flag is reset and the section refreshed
  // only while the console is still shown.
  if (consoleShown(console, *view)) {
    console->notificationPublishing = false;
    console->notifyChanged();
    console->sectionRefreshCounter.increment();
  }
}

QString listedNotificationTitle(const cloud::DocumentSnapshot& notification) {
  return listedText(notification, "title", QStringLiteral("Velmora"));
}

}  // namespace velmora
