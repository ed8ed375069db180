#pragma once
// The notification form of the console state: publishing writes one
// `notifications` document, exactly once per set of inputs. The id drawn for
// a set of inputs is kept (the pending notification id) until a publish of
// those unchanged inputs succeeds, and saves run through the console's
// notification SaveQueue, so a retry after a failure or a time-out writes
// the same document, or joins the write that is still under way.

#include <memory>

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"
#include "cloud/value.h"
#include "media/consoleview.h"

namespace velmora {

class SaveQueue;
class StudioConsoleState;

QString notificationPublishedText();   // "Notification published"
QString sendNotificationText();        // "Send notification"
QString notificationPublishingText();  // "Publishing…"

// Compact JSON of the array of the four trimmed inputs: title, photo URL,
// open link, movie id.
QString notificationFingerprint(const StudioConsoleState& console);

// {title, body: "", photoUrl, link, mediaId, createdAt, createdBy}, in this
// order; the four inputs trimmed.
cloud::Value buildNotificationRecord(const QString& createdAt, const QString& createdBy, const QString& link,
                                     const QString& mediaId, const QString& photoUrl, const QString& title);

// The console's notification save queue, made on first use over a
// NotificationSaveTarget on the default cloud database.
SaveQueue& ensureNotificationSaveQueue(StudioConsoleState& console);

// A notification whose photo URL or open link is no http or https address.
QString notificationLinksText();

// The "Send notification" action. Ignored while a publish runs or with a
// blank title; a photo URL or open link that is no web address (parseWebUrl)
// shows notificationLinksText() and publishes nothing; reports its outcome in a 4-second bar ("Notification
// published", or describeSaveFailure's text) instead of failing; empties the
// form after a publish of inputs that did not change meanwhile. Never throws.
QCoro::Task<void> publishNotification(StudioConsoleState& console, std::shared_ptr<ConsoleView> view);

// The row title of a listed notification: its title, "Velmora" without one.
QString listedNotificationTitle(const cloud::DocumentSnapshot& notification);

}  // namespace velmora
