// The media editor against the local stack, signed in as the seeded
// administrator: a movie and a series typed into the form and saved through
// its button land in the media collection; an item opened for editing keeps
// its id; the genre chooser offers the stored home sections.

#include <QtCore/QRandomGenerator>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/core/cloudservices.h"
#include "app/core/settings.h"
#include "app/core/studioclient.h"
#include "app/core/valuetext.h"
#include "app/core/screens/studiotheme.h"
#include "app/media/screens/episodeseditor.h"
#include "app/media/screens/genrechooser.h"
#include "app/media/screens/genredropdown.h"
#include "app/media/screens/mediaeditoractions.h"
#include "app/media/screens/videolinkseditor.h"
#include "cloud/core.h"
#include "cloud/database.h"
#include "cloud/identity.h"
#include "cloud/kit.h"
#include "core/awaittask.h"
#include "core/seededpasswords.h"
#include "editorpage.h"

using namespace velmora;
using editortest::EditorPage;

namespace {

// The message-bar text shown once a save succeeds; waitForSaved polls the page's shown messages
// for this exact string.
const QString kSaved = QStringLiteral("Media saved");

}  // namespace

// Every test builds its own EditorPage for the user signed in once by initTestCase, and saves go
// to the real stack through the services installed there. Each created media id is appended to
// m_written so cleanupTestCase can delete it. The titles carry m_stamp, so a document from an
// earlier run never matches this run's title queries.
class TestMediaEditorStack : public QObject {
  Q_OBJECT

private:
  cloud::IdentityClient* m_identity = nullptr;
  cloud::DocumentDatabase* m_database = nullptr;
  cloud::UserPtr m_user;
  // A millisecond clock reading followed by a number below 1000. For example, a reading of
  // 1234567890123 and 42 give "123456789012342". It is appended to every title and to one Telegram
  // link.
  QString m_stamp;
  // Ids of documents this run created. Only ids appended before a failing check are deleted later,
  // so each test appends as soon as it knows the id.
  QStringList m_written;

  // Blocks until the media collection answers a query for documents whose title equals `title`
  // exactly. It returns every match, so callers can check that exactly one was stored, or none
  // after a rename.
  std::vector<cloud::DocumentSnapshot> mediaTitled(const QString& title) {
    return testing::awaitResult(m_database->getQuery(
                                    cloud::Query(QStringLiteral("media")).whereEqualTo(QStringLiteral("title"), textValue(title))))
        .docs;
  }

  // Waits for the save's bar; the form is then reset.
  static void waitForSaved(EditorPage& page) {
    // The save runs against the real stack, hence the 30-second bound. The message appears before
    // mediaSaving clears, so both are awaited before the form is inspected.
    QTRY_VERIFY_WITH_TIMEOUT(page.shownMessages().contains(kSaved), 30000);
    QTRY_VERIFY(!page.state.mediaSaving);
  }

private Q_SLOTS:
  // If the seeded password is empty, the QVERIFY2 fails initTestCase, and QtTest then runs none of
  // the tests. Otherwise the app is initialised with the settings' cloud options, and its identity
  // and database clients are fetched. The seeded administrator is signed in, and both clients are
  // handed to setCloudServices so the editor's own code uses them.
  void initTestCase() {
    applyStudioTheme(*qApp);
    m_stamp = QString::number(QDateTime::currentMSecsSinceEpoch()) + QString::number(QRandomGenerator::global()->bounded(1000));
    const QString password = velmora::testing::seededPassword(QStringLiteral("admin"));
    QVERIFY2(!password.isEmpty(), "devstack/.state/admin-password is missing; start the stack first");
    cloud::CloudApp* app = testing::awaitResult(
        cloud::coreService().initializeApp(QString::fromLatin1(cloud::kDefaultAppName), settings().cloudAppOptions));
    QVERIFY(app);
    m_identity = cloud::authService().identityFor(app);
    m_database = cloud::firestoreService().databaseFor(app);
    QVERIFY(m_identity && m_database);
    m_user = testing::awaitResult(m_identity->signInWithEmailAndPassword(QStringLiteral("admin@velmora.test"), password));
    QVERIFY(m_user);
    setCloudServices(m_identity, m_database);
  }

  // Deletes each recorded document one at a time, waiting for each deletion, then clears the
  // installed services.
  void cleanupTestCase() {
    for (const QString& id : m_written) {
      testing::awaitTask(m_database->deleteDocument(QStringLiteral("media/") + id));
    }
    setCloudServices(nullptr, nullptr);
  }

  void genreChooserOffersTheStoredSections() {
    EditorPage page(m_user);
    GenreChooser* chooser = page.form()->genreChooser();
    // The stored sections replace the default names once they arrive.
    QTRY_VERIFY_WITH_TIMEOUT(!chooser->options().contains(QStringLiteral("Western")), 15000);
    const QStringList options = chooser->options();
    for (const QString& seeded : {QStringLiteral("Myanmar"), QStringLiteral("Drama"), QStringLiteral("Historical"),
                                  QStringLiteral("အချစ်ဇာတ်လမ်း")}) {
      QVERIFY2(options.contains(seeded), qPrintable(seeded));
    }
    // These section names must not be offered as genres, and "Action" is absent because it is
    // already selected, as the movie test's stored genres also show.
    QVERIFY(!options.contains(QStringLiteral("Newest Movies")));
    QVERIFY(!options.contains(QStringLiteral("Newest Series")));
    QVERIFY(!options.contains(QStringLiteral("Action")));  // selected

    QComboBox* combo = chooser->dropdown()->comboBox();
    const int myanmar = combo->findText(QStringLiteral("အချစ်ဇာတ်လမ်း"));
    QVERIFY(myanmar >= 0);
    // The Myanmar entry gets a 1.55 line-height factor in the combo's item data, while the Latin
    // "Drama" entry keeps 1.0.
    QCOMPARE(combo->itemData(myanmar, GenreDropdown::kLineHeightRole).toDouble(), 1.55);
    QCOMPARE(combo->itemData(combo->findText(QStringLiteral("Drama")), GenreDropdown::kLineHeightRole).toDouble(), 1.0);

    // A look at the open drop-down with its Myanmar entry.
    combo->showPopup();
    // Settling and a 100 ms wait let the popup paint before its window is grabbed to the output
    // directory.
    EditorPage::settle();
    QTest::qWait(100);
    QVERIFY(combo->view()->window()->grab().save(editortest::outputPath(QStringLiteral("genre-dropdown-open.png"))));
    combo->hidePopup();
  }

  // A title pasted with Ctrl+V beyond Qt's 32767 characters is kept whole:
  // one of 40000 characters is stored whole, one of a million is refused by
  // the save's own size check, with its text, the form kept.
  void pastedTitleIsKeptWhole_data() {
    // Row 40000 exceeds QLineEdit's default limit but still fits a save. Row one million is larger
    // than the save's own size check allows.
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("stored");
    QTest::addRow("40000 characters") << 40000 << true;
    QTest::addRow("a million characters") << 1000000 << false;
  }
  void pastedTitleIsKeptWhole() {
    QFETCH(int, length);
    QFETCH(bool, stored);
    EditorPage page(m_user);
    QVERIFY(QTest::qWaitForWindowActive(page.page.get()));
    MediaEditorForm* form = page.form();
    // Gives the entry a Telegram link without typing, so only the title differs between the two
    // rows.
    page.state.telegramUrl.setText(QStringLiteral("https://t.me/velmora_films/5"));
    QString title = QStringLiteral("Pasted %1 ").arg(m_stamp);
    while (title.size() < length) title += QStringLiteral("%1 ").arg(title.size());
    title.truncate(length);
    QApplication::clipboard()->setText(title);
    form->titleInput()->setFocus(Qt::OtherFocusReason);
    // The key click goes to whichever widget has focus, so focus on the title input is confirmed
    // before Ctrl+V is sent to the window.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->titleInput()));
    QTest::keyClick(page.page->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form->titleInput()->text().size(), length);
    // The pasted text must reach both the widget and the form state unchanged.
    QCOMPARE(page.state.title.text(), title);

    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    if (stored) {
      // The new id is read at once after the click, before waiting for the save to end.
      QVERIFY(page.state.pendingNewMediaId);
      const QString id = *page.state.pendingNewMediaId;
      waitForSaved(page);
      m_written << id;
      const cloud::DocumentSnapshot doc = testing::awaitResult(m_database->getDocument(QStringLiteral("media/") + id));
      QVERIFY(doc.exists);
      QCOMPARE(QString::fromStdString(doc.data.value("title", "")), title);
    } else {
      // The refusal is recognised by this exact message text, with the same 30-second bound as a
      // save.
      QTRY_VERIFY_WITH_TIMEOUT(page.shownMessages().contains(QStringLiteral(
                                   "This media entry is too large to save. Use a smaller poster or shorten/remove "
                                   "duplicate episode links.")),
                               30000);
      QTRY_VERIFY(!page.state.mediaSaving);
      QCOMPARE(page.state.title.text(), title);  // the form is kept
    }
  }

  // Types a movie into the form, saves it with the button, and checks the stored document field by
  // field. It then reads the same item back through the studio back-end.
  void movieTypedIntoTheFormIsStored() {
    EditorPage page(m_user);
    MediaEditorForm* form = page.form();
    const QString title = QStringLiteral("Editor movie %1").arg(m_stamp);
    QTest::keyClicks(form->titleInput(), title);
    // Uses the last six digits of the stamp as a message number; toInt drops leading zeros, so
    // "004123" gives /4123.
    QTest::keyClicks(form->telegramInput(), QStringLiteral("https://t.me/velmora_films/%1").arg(m_stamp.right(6).toInt()));
    QComboBox* genres = form->genreChooser()->dropdown()->comboBox();
    QTRY_VERIFY(genres->findText(QStringLiteral("Drama")) >= 0);
    // Waits for "Drama" to be loaded, then emits activated with its index instead of opening the
    // popup.
    Q_EMIT genres->activated(genres->findText(QStringLiteral("Drama")));
    auto* watch = qobject_cast<QPlainTextEdit*>(page.form()->watchLinksEditor()->linkInputs().first());
    // The blanks around the URL are typed on purpose: the stored streamUrl is compared without
    // them, so the save must trim the link.
    QTest::keyClicks(watch, QStringLiteral(" https://cdn.example.com/editor-%1.mp4 ").arg(m_stamp));
    QCOMPARE(form->saveButton()->text(), QStringLiteral("Save to Firestore"));

    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // The button text changes as soon as it is clicked, before any reply arrives.
    QCOMPARE(form->saveButton()->text(), QStringLiteral("Saving..."));
    waitForSaved(page);
    QCOMPARE(form->titleInput()->text(), QString());  // the unchanged form was reset
    QCOMPARE(form->saveButton()->text(), QStringLiteral("Save to Firestore"));

    const auto stored = mediaTitled(title);
    QCOMPARE(stored.size(), size_t(1));
    m_written.append(stored.front().id);
    const Value& data = stored.front().data;
    // The stored chat "@velmora_films" comes from the link's channel part. The genres are the
    // preselected "Action" followed by "Drama", and a movie carries no seriesStatus field.
    QCOMPARE(data.value("type", ""), "movie");
    QCOMPARE(data.value("telegramChat", ""), "@velmora_films");
    QCOMPARE(data["genres"], Value::array({"Action", "Drama"}));
    QCOMPARE(data.value("streamUrl", ""), QStringLiteral("https://cdn.example.com/editor-%1.mp4").arg(m_stamp).toStdString());
    QVERIFY(!data.contains("seriesStatus"));

    // The studio back-end reads the same item.
    const Value item = testing::awaitResult(fetchMediaItem(stored.front().id));
    QCOMPARE(item.value("title", ""), title.toStdString());
  }

  void seriesTypedIntoTheFormIsStored() {
    EditorPage page(m_user);
    MediaEditorForm* form = page.form();
    // Clicking the series segment switches the form to series. Settling lets the episodes editor
    // and the status choice appear before they are used.
    QTest::mouseClick(form->seriesSegment(), Qt::LeftButton);
    EditorPage::settle();
    const QString title = QStringLiteral("Editor series %1").arg(m_stamp);
    QTest::keyClicks(form->titleInput(), title);
    // The status is picked by its item data, "completed", rather than by its shown text.
    Q_EMIT form->seriesStatusChoice()->activated(form->seriesStatusChoice()->findData(QStringLiteral("completed")));
    EpisodesEditor* episodes = form->episodesEditor();
    QVERIFY(episodes);
    QTest::keyClicks(episodes->cards().first()->findChild<QPlainTextEdit*>(),
                     QStringLiteral("https://t.me/velmora_films/31"));
    QTest::mouseClick(episodes->addEpisodeButton(), Qt::LeftButton);
    EditorPage::settle();
    // The second card exists only after the add click. Its title is selected first, so typing
    // replaces the default label rather than extending it.
    QLineEdit* secondTitle = episodes->cards().at(1)->findChild<QLineEdit*>();
    secondTitle->selectAll();
    QTest::keyClicks(secondTitle, QStringLiteral("Finale"));
    QTest::keyClicks(episodes->cards().at(1)->findChild<QPlainTextEdit*>(), QStringLiteral("https://cdn.example.com/finale.mp4"));

    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    waitForSaved(page);

    const auto stored = mediaTitled(title);
    QCOMPARE(stored.size(), size_t(1));
    m_written.append(stored.front().id);
    const Value& data = stored.front().data;
    QCOMPARE(data.value("type", ""), "series");
    QCOMPARE(data.value("seriesStatus", ""), "completed");
    const Value& stored_episodes = data["episodes"];
    QCOMPARE(stored_episodes.size(), size_t(2));
    // The first episode keeps its default label, and the second is in season 1 without that ever
    // being typed.
    QCOMPARE(stored_episodes[0].value("label", ""), "Episode 1");
    QCOMPARE(stored_episodes[0].value("telegramUrl", ""), "https://t.me/velmora_films/31");
    QCOMPARE(stored_episodes[1].value("label", ""), "Finale");
    QCOMPARE(stored_episodes[1].value("seasonNumber", 0), 1);
  }

  void editKeepsTheId() {
    // A stored item to open: saved through the form first.
    EditorPage page(m_user);
    MediaEditorForm* form = page.form();
    const QString title = QStringLiteral("Editor edit %1").arg(m_stamp);
    QTest::keyClicks(form->titleInput(), title);
    QTest::keyClicks(form->telegramInput(), QStringLiteral("https://t.me/velmora_films/77"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    waitForSaved(page);
    const auto created = mediaTitled(title);
    QCOMPARE(created.size(), size_t(1));
    const QString id = created.front().id;
    m_written.append(id);

    // "Edit" on a library row without the poster reads the item first.
    openMediaForEditing(page.context(), id, Value{{"id", id.toStdString()}, {"title", title.toStdString()}});
    QTRY_COMPARE_WITH_TIMEOUT(form->heading()->text(), QStringLiteral("Edit media"), 15000);
    QCOMPARE(form->titleInput()->text(), title);
    QCOMPARE(form->telegramInput()->text(), QStringLiteral("https://t.me/velmora_films/77"));
    QCOMPARE(form->saveButton()->text(), QStringLiteral("Update media"));

    const QString renamed = title + QStringLiteral(" (restored)");
    // Moves the cursor to the end without selecting, so the typed suffix is appended to the loaded
    // title.
    form->titleInput()->end(false);
    QTest::keyClicks(form->titleInput(), QStringLiteral(" (restored)"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    waitForSaved(page);
    QCOMPARE(form->heading()->text(), QStringLiteral("Add media"));

    // The old title is gone and the renamed document has the original id, so the update rewrote
    // the item rather than creating one. Its creator uid is still "seed-admin".
    QVERIFY(mediaTitled(title).empty());
    const auto edited = mediaTitled(renamed);
    QCOMPARE(edited.size(), size_t(1));
    QCOMPARE(edited.front().id, id);
    QCOMPARE(edited.front().data.value("createdByUid", ""), "seed-admin");
  }
};

// QTEST_MAIN creates a QApplication, which the widgets need. The moc include is required because
// the QObject class is declared in this .cpp.
QTEST_MAIN(TestMediaEditorStack)
#include "tst_mediaeditorstack.moc"
