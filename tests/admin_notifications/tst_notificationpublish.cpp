// The notification form's publish steps, against a save target the test
// finishes by hand and a save-queue clock that moves only when told.

#include "tst_notificationpublish.h"

#include <QtTest/QtTest>

#include "admin/notificationpublish.h"
#include "cloud/errors.h"
#include "core/awaittask.h"
#include "core/fakesaveclock.h"
#include "errors.h"
#include "poster/fakeconsoleview.h"
#include "savequeue.h"
#include "studioconsolestate.h"
#include "valuetext.h"
#include "admin_notifications/gatedsavetarget.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// The message shown after each successful publish.
const QString kPublished = QStringLiteral("Notification published");
// Shown when the save clock passes the budget before the write has finished; the form and the
// pending id are kept.
const QString kTimeoutText = QStringLiteral(
    "Save confirmation is taking longer than expected. Your draft is kept. Check your connection and retry; the same "
    "record will be used.");

// A console whose notification save queue writes to a GatedSaveTarget and measures time on a
// FakeSaveClock, with a FakeConsoleView collecting the messages shown.
struct Fixture {
  StudioConsoleState console{true};
  std::shared_ptr<FakeSaveClock> clock = std::make_shared<FakeSaveClock>();
  GatedSaveTarget* target = nullptr;
  std::shared_ptr<FakeConsoleView> view = std::make_shared<FakeConsoleView>();

  Fixture() {
    // The raw pointer is taken before the unique_ptr moves into the queue, which then owns the
    // target; the pointer stays valid while console lives.
    auto owned = std::make_unique<GatedSaveTarget>();
    target = owned.get();
    console.notificationSaveQueue = std::make_unique<SaveQueue>(std::move(owned), clock);
  }
  // Sets all four inputs, so any input not given is emptied.
  void type(const QString& title, const QString& photo = {}, const QString& link = {}, const QString& media = {}) {
    console.notificationName.setText(title);
    console.notificationImageUrl.setText(photo);
    console.notificationLink.setText(link);
    console.notificationMediaId.setText(media);
  }
  // In the order title, photo URL, open link, media id, the same order type() takes.
  QStringList inputs() const {
    return {console.notificationName.text(), console.notificationImageUrl.text(), console.notificationLink.text(),
            console.notificationMediaId.text()};
  }
};

}  // namespace

void NotificationPublishTest::fingerprintOfTheInputs_data() {
  QTest::addColumn<QStringList>("inputs");  // title, photo URL, open link, movie id
  QTest::addColumn<QString>("fingerprint");
  QTest::addRow("all empty") << QStringList{"", "", "", ""} << QStringLiteral(R"(["","","",""])");
  // The fingerprint is a compact JSON array of the four trimmed inputs in fixed order; for example
  // "  Night Run " becomes "Night Run".
  QTest::addRow("trimmed, in the order title, photo, link, movie")
      << QStringList{"  Night Run ", "\thttps://img.example/p.jpg", "https://velmora.app/m/7 ", " m7\n"}
      << QStringLiteral(R"(["Night Run","https://img.example/p.jpg","https://velmora.app/m/7","m7"])");
  // Quotes and backslashes are escaped, while "/" is not written as "\/".
  QTest::addRow("quotes and backslashes escaped, slashes kept")
      << QStringList{R"(Say "hi" \ bye)", "a/b", "", ""} << QStringLiteral(R"(["Say \"hi\" \\ bye","a/b","",""])");
  QTest::addRow("line break inside stays, escaped")
      << QStringList{"Line 1\nLine 2", "", "", ""} << QStringLiteral(R"(["Line 1\nLine 2","","",""])");
  QTest::addRow("Burmese as itself") << QStringList{"ဇာတ်ကား အသစ်", "", "", ""}
                                     << QStringLiteral(R"(["ဇာတ်ကား အသစ်","","",""])");
}
void NotificationPublishTest::fingerprintOfTheInputs() {
  QFETCH(QStringList, inputs);
  QFETCH(QString, fingerprint);
  // A plain console without a save queue is enough, because the fingerprint reads only the four
  // inputs.
  StudioConsoleState console;
  console.notificationName.setText(inputs[0]);
  console.notificationImageUrl.setText(inputs[1]);
  console.notificationLink.setText(inputs[2]);
  console.notificationMediaId.setText(inputs[3]);
  QCOMPARE(notificationFingerprint(console), fingerprint);
}

void NotificationPublishTest::recordHoldsSevenFieldsInOrder_data() {
  QTest::addColumn<QStringList>("arguments");  // createdAt, createdBy, link, mediaId, photoUrl, title
  QTest::addColumn<QByteArray>("json");
  // Arguments come in the order createdAt, createdBy, link, mediaId, photoUrl, title, but the
  // record lists title, an always-empty body, photoUrl, link, mediaId, createdAt, createdBy.
  QTest::addRow("title alone")
      << QStringList{"2026-12-16T10:00:00.000Z", "admin@velmora.test", "", "", "", "Night Run"}
      << QByteArray(R"({"title":"Night Run","body":"","photoUrl":"","link":"","mediaId":"","createdAt":"2026-12-16T10:00:00.000Z","createdBy":"admin@velmora.test"})");
  // The inputs are trimmed, while createdAt and createdBy pass through unchanged, even an empty
  // author.
  QTest::addRow("inputs trimmed, time and author as given")
      << QStringList{"2026-12-16T10:00:00.123456Z", "", " https://velmora.app/m/7 ", " m7 ", " https://img.example/p.jpg",
                     " Night Run "}
      << QByteArray(R"({"title":"Night Run","body":"","photoUrl":"https://img.example/p.jpg","link":"https://velmora.app/m/7","mediaId":"m7","createdAt":"2026-12-16T10:00:00.123456Z","createdBy":""})");
}
void NotificationPublishTest::recordHoldsSevenFieldsInOrder() {
  QFETCH(QStringList, arguments);
  QFETCH(QByteArray, json);
  const Value record =
      buildNotificationRecord(arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
  // The compact JSON is compared byte for byte, so field order matters as well as values.
  QCOMPARE(compactJson(record), json);
}

void NotificationPublishTest::ignoredWithoutTitleOrWhilePublishing() {
  Fixture f;
  // A title of blanks only counts as no title, so nothing is saved, no id is drawn and nothing is
  // shown.
  f.type(QStringLiteral("   "), QStringLiteral("https://img.example/p.jpg"));
  awaitResult(publishNotification(f.console, f.view));
  QVERIFY(f.target->calls.empty());
  QVERIFY(!f.console.pendingNotificationId);
  QCOMPARE(f.console.sectionRefreshCounter.value(), 0);
  QVERIFY(f.view->messages().isEmpty());

  f.type(QStringLiteral("Night Run"));
  // The task is not awaited yet; it runs until the save waits on the gate, so the publishing flag
  // is already set.
  QCoro::Task<void> first = publishNotification(f.console, f.view);
  QVERIFY(f.console.notificationPublishing);
  QCOMPARE(f.console.sectionRefreshCounter.value(), 1);  // the button shows "Publishing…"
  // A second publish while the first runs returns at once, and the target still holds a single
  // call.
  awaitResult(publishNotification(f.console, f.view));   // a second press while it runs
  QCOMPARE(f.target->calls.size(), size_t(1));
  // finish resumes the waiting save and then flushes posted events, so the first publish can
  // complete.
  f.target->finish(0);
  awaitResult(std::move(first));
  QVERIFY(!f.console.notificationPublishing);
  // The counter rises again when publishing ends, from 1 to 2, so the button leaves its busy text.
  QCOMPARE(f.console.sectionRefreshCounter.value(), 2);
  QCOMPARE(f.view->messages(), QStringList{kPublished});
}

void NotificationPublishTest::linksThatAreNoWebAddressPublishNothing_data() {
  QTest::addColumn<QString>("photo");
  QTest::addColumn<QString>("link");
  QTest::addRow("javascript open link") << "" << "javascript:alert(document.cookie)";
  QTest::addRow("file photo") << "file:///etc/passwd" << "";
  QTest::addRow("data photo") << "data:text/html,<b>x</b>" << "";
  QTest::addRow("blank inside the link") << "" << "https://velmora.app/m/7 8";
  // The host "127.0" has fewer than four parts and is refused even though the scheme is http.
  QTest::addRow("shorthand IPv4 host") << "http://127.0/p.jpg" << "";
  QTest::addRow("no scheme") << "" << "velmora.app/m/7";
}
void NotificationPublishTest::linksThatAreNoWebAddressPublishNothing() {
  QFETCH(QString, photo);
  QFETCH(QString, link);
  Fixture f;
  // With immediate saves a valid publish would finish at once, so an empty call list shows that no
  // save was even tried.
  f.target->immediate = true;
  f.type(QStringLiteral("Night Run"), photo, link);
  awaitResult(publishNotification(f.console, f.view));
  QVERIFY(f.target->calls.empty());
  QVERIFY(!f.console.pendingNotificationId);
  QCOMPARE(f.view->messages(), QStringList{QStringLiteral(
                                   "Enter an http:// or https:// address as \"Poster / photo URL\" and \"Open link\", "
                                   "or leave them empty. Nothing was published.")});
  // A refused publish leaves every input exactly as typed.
  QCOMPARE(f.inputs(), (QStringList{"Night Run", photo, link, ""}));
  // Corrected, it publishes; a Telegram post link is a web address.
  f.type(QStringLiteral("Night Run"), QStringLiteral("https://img.example/p.jpg"),
         QStringLiteral("https://t.me/velmora_films/901"));
  awaitResult(publishNotification(f.console, f.view));
  QCOMPARE(f.target->calls.size(), size_t(1));
}

void NotificationPublishTest::successEmptiesTheFormAndNextPublishDrawsANewId() {
  Fixture f;
  f.target->immediate = true;
  f.type(QStringLiteral("Night Run"), QStringLiteral("https://img.example/p.jpg"), {}, QStringLiteral("m7"));
  awaitResult(publishNotification(f.console, f.view));
  QCOMPARE(f.target->calls.size(), size_t(1));
  // Ids come from newDocumentId, so the first draw is n-1.
  QCOMPARE(f.target->calls[0].documentId, QStringLiteral("n-1"));
  const Value& sent = f.target->calls[0].payload;
  QCOMPARE(textForm(valueAt(sent, "title")), QStringLiteral("Night Run"));
  QCOMPARE(textForm(valueAt(sent, "mediaId")), QStringLiteral("m7"));
  QVERIFY(!hasValueAt(sent, "eventId"));  // added by the write itself
  QCOMPARE(f.inputs(), (QStringList{"", "", "", ""}));
  // After success both the pending id and the stored fingerprint are cleared.
  QVERIFY(!f.console.pendingNotificationId);
  QVERIFY(!f.console.lastNotificationFingerprint);

  // With the pending id cleared, identical inputs draw a new id instead of reusing n-1.
  f.type(QStringLiteral("Night Run"), QStringLiteral("https://img.example/p.jpg"), {}, QStringLiteral("m7"));
  awaitResult(publishNotification(f.console, f.view));
  QCOMPARE(f.target->calls.size(), size_t(2));
  QCOMPARE(f.target->calls[1].documentId, QStringLiteral("n-2"));  // the same texts again: a second notification
  QCOMPARE(f.view->messages(), (QStringList{kPublished, kPublished}));
}

void NotificationPublishTest::failureKeepsFormAndIdForTheRetry() {
  Fixture f;
  f.type(QStringLiteral(" Night Run "), QStringLiteral("https://img.example/p.jpg"));
  QCoro::Task<void> first = publishNotification(f.console, f.view);
  // A MessageError ends in the generic failure text.
  f.target->finish(0, std::make_exception_ptr(MessageError(QStringLiteral("VPS document write failed (403)."))));
  awaitResult(std::move(first));
  QCOMPARE(f.view->messages(), QStringList{QStringLiteral("Save failed. Your form has been kept; please try again.")});
  // The form is kept as typed, blanks included.
  QCOMPARE(f.inputs(), (QStringList{" Night Run ", "https://img.example/p.jpg", "", ""}));
  // The pending id stays n-1, so a retry with the same inputs writes the same record.
  QCOMPARE(f.console.pendingNotificationId, std::optional<QString>(QStringLiteral("n-1")));
  QVERIFY(!f.console.notificationPublishing);

  // Only a trailing blank more: the same trimmed inputs, the same document.
  f.console.notificationName.setText(QStringLiteral(" Night Run  "));
  // The trimmed fingerprint is unchanged, so the retry reuses n-1.
  QCoro::Task<void> retry = publishNotification(f.console, f.view);
  QCOMPARE(f.target->calls.size(), size_t(2));
  QCOMPARE(f.target->calls[1].documentId, QStringLiteral("n-1"));
  // A permission-denied CloudError leads to the sign-in text instead of the generic one.
  f.target->finish(1, std::make_exception_ptr(cloud::CloudError(QStringLiteral("cloud_firestore"),
                                                                QStringLiteral("permission-denied"), QString())));
  awaitResult(std::move(retry));
  QCOMPARE(f.view->messages().last(), QStringLiteral("Save failed. Sign in again with an administrator account."));

  f.console.notificationLink.setText(QStringLiteral("https://velmora.app/m/7"));  // changed inputs: a new id
  QCoro::Task<void> changed = publishNotification(f.console, f.view);
  QCOMPARE(f.target->calls[2].documentId, QStringLiteral("n-2"));
  f.target->finish(2);
  awaitResult(std::move(changed));
  QCOMPARE(f.view->messages().last(), kPublished);
}

void NotificationPublishTest::inputsEditedDuringThePublishStay() {
  Fixture f;
  f.type(QStringLiteral("Night Run"));
  QCoro::Task<void> publish = publishNotification(f.console, f.view);
  // Edited after the save has started, so the published record does not hold this media id.
  f.console.notificationMediaId.setText(QStringLiteral("m7"));
  f.target->finish(0);
  awaitResult(std::move(publish));
  QCOMPARE(f.view->messages(), QStringList{kPublished});
  // The inputs no longer match what was published, so the form is not emptied and the pending id
  // n-1 stays.
  QCOMPARE(f.inputs(), (QStringList{"Night Run", "", "", "m7"}));
  QCOMPARE(f.console.pendingNotificationId, std::optional<QString>(QStringLiteral("n-1")));

  // The fingerprint now differs from n-1's, so n-2 is drawn; that save finishes with unchanged
  // inputs, and the form empties.
  QCoro::Task<void> next = publishNotification(f.console, f.view);
  QCOMPARE(f.target->calls[1].documentId, QStringLiteral("n-2"));
  f.target->finish(1);
  awaitResult(std::move(next));
  QCOMPARE(f.inputs(), (QStringList{"", "", "", ""}));
}

void NotificationPublishTest::timeOutShowsTheBudgetTextAndTheRetryJoinsTheRunningWrite() {
  Fixture f;
  f.type(QStringLiteral("Night Run"));
  QCoro::Task<void> first = publishNotification(f.console, f.view);
  // Moving the fake clock 15 seconds passes the save budget while the write in the target is still
  // unfinished.
  f.clock->advance(15 * FakeSaveClock::kSecond);
  awaitResult(std::move(first));
  QCOMPARE(f.view->messages(), QStringList{kTimeoutText});
  QVERIFY(!f.console.notificationPublishing);
  QCOMPARE(f.inputs(), (QStringList{"Night Run", "", "", ""}));

  // Same inputs and the kept id, so the retry waits on the write that is still running instead of
  // starting another.
  QCoro::Task<void> retry = publishNotification(f.console, f.view);
  QCOMPARE(f.target->calls.size(), size_t(1));  // waits for the write still under way
  f.target->finish(0);
  awaitResult(std::move(retry));
  QCOMPARE(f.target->calls.size(), size_t(1));
  // The timeout text is followed by the success text once the single write finishes, and the form
  // is then emptied.
  QCOMPARE(f.view->messages(), (QStringList{kTimeoutText, kPublished}));
  QCOMPARE(f.inputs(), (QStringList{"", "", "", ""}));
}

void NotificationPublishTest::closedConsoleShowsNothing() {
  Fixture f;
  f.type(QStringLiteral("Night Run"));
  QCoro::Task<void> publish = publishNotification(f.console, f.view);
  // Marks the view as closed before the save completes, so no message may be shown afterwards.
  f.view->shown = false;
  f.target->finish(0);
  awaitResult(std::move(publish));
  QVERIFY(f.view->messages().isEmpty());
  QCOMPARE(f.inputs(), (QStringList{"Night Run", "", "", ""}));  // nothing reset on a console that is gone
}

QTEST_GUILESS_MAIN(NotificationPublishTest)
