// The ads form without a stack: what a listed ad puts into the form, what a
// row shows, and the failures that end a save before or at the back-end.

#include "tst_adform.h"

#include <QtTest/QtTest>

#include "admin/adform.h"
#include "admin_sections/memorydatabase.h"
#include "cloudservices.h"
#include "core/awaittask.h"
#include "admin_ads/adfixtures.h"
#include "settings.h"
#include "studioconsolestate.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Every failed save or delete must show exactly this text, whether it ended locally (no user, no
// database) or at the back-end.
const QString kGeneralFailure = QStringLiteral("Save failed. Your form has been kept; please try again.");

cloud::DocumentSnapshot listed(const QString& id, const QByteArray& json) {
  return listedDocument(QStringLiteral("ads"), id, json);
}

}  // namespace

// The fake identity is installed without a database for the whole case. Tests that need a database
// install one and restore this setup afterwards.
void AdFormTest::initTestCase() { setCloudServices(&m_identity, nullptr); }

// Each test function starts with a fresh request count and a signed-in user. One row of
// failedSaveKeepsTheFormAndSaysSo clears the user, so the user has to be set again here.
void AdFormTest::init() {
  m_server.reset();
  velmora::testing::useStudioAt(m_server.baseUrl());
  m_identity.setUser(std::make_shared<FakeUser>(QStringLiteral("uid-1"), QStringLiteral("a@velmora.test"),
                                                QStringLiteral("tok-1")));
}

void AdFormTest::blankTitleWritesNothing_data() {
  QTest::addColumn<QString>("title");
  QTest::addRow("empty") << QString();
  QTest::addRow("spaces") << QStringLiteral("    ");
  QTest::addRow("tabs and line breaks") << QStringLiteral("\t\n ");
}
// A title that is empty after trimming whitespace ends the save: no request, no message, and the
// form left exactly as typed. The view is still refreshed twice.
void AdFormTest::blankTitleWritesNothing() {
  QFETCH(QString, title);
  StudioConsoleState console(true);
  console.adTitle.setText(title);
  console.adSubtitle.setText(QStringLiteral("Weekend only"));
  auto view = std::make_shared<FakeAdFormView>();
  awaitResult(runAdSaveAction(console, view));
  QCOMPARE(m_server.requestCount(), 0);
  QVERIFY(view->messages().isEmpty());
  QCOMPARE(adFormTexts(console), (QStringList{title, "Weekend only", "", "", ""}));
  QCOMPARE(view->refreshes, 2);
}

void AdFormTest::linksThatAreNoWebAddressWriteNothing_data() {
  QTest::addColumn<QString>("photo");
  QTest::addColumn<QString>("action");
  // Rows with a non-http scheme, a quote in the address, a shorthand IPv4 host and credentials in
  // the link must all be refused.
  QTest::addRow("javascript action") << "" << "javascript:alert(1)";
  QTest::addRow("file photo") << "file:///etc/passwd" << "";
  QTest::addRow("quote in the action") << "" << "https://velmora.app/\"p\"";
  QTest::addRow("shorthand IPv4 host") << "http://127.0/a.jpg" << "";
  QTest::addRow("credentials in the photo link") << "https://u:p@img.example/a.jpg" << "";
}
void AdFormTest::linksThatAreNoWebAddressWriteNothing() {
  QFETCH(QString, photo);
  QFETCH(QString, action);
  StudioConsoleState console(true);
  console.adTitle.setText(QStringLiteral("Sale"));
  console.adImageUrl.setText(photo);
  console.adActionUrl.setText(action);
  auto view = std::make_shared<FakeAdFormView>();
  awaitResult(runAdSaveAction(console, view));
  QCOMPARE(m_server.requestCount(), 0);
  QCOMPARE(view->messages(), QStringList{QStringLiteral(
                                 "Enter an http:// or https:// address as \"Ad photo link\" and \"Action URL\", or "
                                 "leave them empty. Nothing was saved.")});
  // The refused links stay in the form so they can be corrected; only the message tells that
  // nothing was saved.
  QCOMPARE(adFormTexts(console), (QStringList{"Sale", "", photo, "", action}));
}

void AdFormTest::openedAdFillsTheForm_data() {
  QTest::addColumn<QByteArray>("json");
  QTest::addColumn<QStringList>("form");
  QTest::addRow("every field")
      << QByteArray(R"({"title":"Sale","subtitle":"Weekend","imageUrl":"https://img.example/a.jpg",)"
                    R"("imageBase64":"data:image/jpeg;base64,/9j/","actionUrl":"https://velmora.app/p","createdAt":"x"})")
      << QStringList{"Sale", "Weekend", "https://img.example/a.jpg", "data:image/jpeg;base64,/9j/", "https://velmora.app/p"};
  // Missing and null fields both give empty text. Numbers and booleans become their text form, and
  // stored text is kept untrimmed.
  QTest::addRow("missing and null fields are empty")
      << QByteArray(R"({"title":"Sale","subtitle":null})") << QStringList{"Sale", "", "", "", ""};
  QTest::addRow("other values as text, stored untrimmed")
      << QByteArray(R"({"title":42,"subtitle":true,"actionUrl":" https://velmora.app/p "})")
      << QStringList{"42", "true", "", "", " https://velmora.app/p "};
}
void AdFormTest::openedAdFillsTheForm() {
  QFETCH(QByteArray, json);
  QFETCH(QStringList, form);
  StudioConsoleState console;
  // A stale image text from earlier typing must be replaced by the opened ad's value, which is
  // empty in rows without imageBase64. Opening fires changed exactly once.
  console.adImageBase64.setText(QStringLiteral("left from a half-written ad"));
  int changes = 0;
  connect(&console, &StudioConsoleState::changed, this, [&changes] { ++changes; });
  openAdForEditing(console, listed(QStringLiteral("ad-7"), json));
  QCOMPARE(console.editedAdId, std::optional<QString>(QStringLiteral("ad-7")));
  QCOMPARE(adFormTexts(console), form);
  QCOMPARE(changes, 1);
}

void AdFormTest::cancelEmptiesFormAndLeavesEditMode() {
  StudioConsoleState console;
  openAdForEditing(console, listed(QStringLiteral("ad-7"), R"({"title":"Sale","subtitle":"Weekend","imageUrl":"u",)"
                                                            R"("imageBase64":"b","actionUrl":"a"})"));
  cancelAdEditing(console);
  QVERIFY(!console.editedAdId);
  QCOMPARE(adFormTexts(console), (QStringList{"", "", "", "", ""}));
}

void AdFormTest::listedRowTexts_data() {
  QTest::addColumn<QByteArray>("json");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("subtitle");
  QTest::addRow("both") << QByteArray(R"({"title":"Sale","subtitle":"Weekend"})") << "Sale" << "Weekend";
  // Only a missing or null title falls back to "Ad"; an empty string title stays empty.
  QTest::addRow("no title: Ad, no subtitle: empty") << QByteArray(R"({"imageUrl":"u"})") << "Ad" << "";
  QTest::addRow("null title: Ad") << QByteArray(R"({"title":null})") << "Ad" << "";
  QTest::addRow("empty title stays empty") << QByteArray(R"({"title":""})") << "" << "";
  QTest::addRow("a number as text") << QByteArray(R"({"title":2026,"subtitle":1.5})") << "2026" << "1.5";
}
void AdFormTest::listedRowTexts() {
  QFETCH(QByteArray, json);
  QFETCH(QString, title);
  QFETCH(QString, subtitle);
  const cloud::DocumentSnapshot document = listed(QStringLiteral("ad-1"), json);
  QCOMPARE(listedAdTitle(document), title);
  QCOMPARE(listedAdSubtitle(document), subtitle);
}

void AdFormTest::failedSaveKeepsTheFormAndSaysSo_data() {
  QTest::addColumn<QString>("failure");
  QTest::addRow("nobody signed in: nothing sent") << QStringLiteral("no user");
  QTest::addRow("back-end refuses with 400") << QStringLiteral("400");
  QTest::addRow("back-end answers 301") << QStringLiteral("301");
}
void AdFormTest::failedSaveKeepsTheFormAndSaysSo() {
  QFETCH(QString, failure);
  // The "no user" row signs out, so nothing reaches the server. Every other row makes each server
  // reply carry the row's status.
  if (failure == u"no user") {
    m_identity.setUser(nullptr);
  } else {
    m_server.setDefaultReply(ScriptedReply::json(failure.toInt(), R"({"detail":"refused"})"));
  }
  // The edited ad is still stored (an update reads it first).
  testing_admin::MemoryDatabase database;
  database.documents[QStringLiteral("ads/ad-9")] = cloud::Value{{"title", "Sale"}};
  setCloudServices(&m_identity, &database);
  // The guard puts back the setup without a database on any exit, including an early return from a
  // failed QCOMPARE.
  auto noDatabase = qScopeGuard([this] { setCloudServices(&m_identity, nullptr); });
  StudioConsoleState console(true);
  openAdForEditing(console, listed(QStringLiteral("ad-9"), R"({"title":"Sale"})"));
  console.adSubtitle.setText(QStringLiteral("Typed"));
  auto view = std::make_shared<FakeAdFormView>();
  awaitResult(runAdSaveAction(console, view));
  QCOMPARE(view->messages(), QStringList{kGeneralFailure});
  QCOMPARE(console.editedAdId, std::optional<QString>(QStringLiteral("ad-9")));
  QCOMPARE(adFormTexts(console), (QStringList{"Sale", "Typed", "", "", ""}));
  QCOMPARE(view->refreshes, 2);
  // A 301 counts as a failure just like a 400, with one request sent. No request is sent in the
  // signed-out row.
  QCOMPARE(m_server.requestCount(), failure == u"no user" ? 0 : 1);
}

void AdFormTest::failedDeleteSaysSo() {
  // No cloud database: the delete cannot run.
  auto view = std::make_shared<FakeConsoleView>();
  awaitResult(runAdDeleteAction(listed(QStringLiteral("ad-1"), R"({"title":"Sale"})"), view));
  QCOMPARE(view->messages(), QStringList{kGeneralFailure});
  // Marking the view as not shown stands for a console that is gone: the second delete fails again
  // but adds no message.
  view->shown = false;
  awaitResult(runAdDeleteAction(listed(QStringLiteral("ad-1"), R"({"title":"Sale"})"), view));
  QCOMPARE(view->messages().size(), 1);  // a console that is gone shows nothing
}

QTEST_GUILESS_MAIN(AdFormTest)
