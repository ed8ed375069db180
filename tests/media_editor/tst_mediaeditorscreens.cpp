// The media editor's screens offscreen: what the form shows for a new item,
// an edit and a running save; inputs that keep their caret; the genre
// chooser; the links and episodes editors; opening library items (a late
// reply is dropped, an opened item shows at once); and renders at 1280 and
// 900 logical pixels for a look by eye.

#include <cmath>

#include <QtCore/QHash>
#include <QtCore/QPropertyAnimation>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include "app/core/cloudservices.h"
#include "app/core/settings.h"
#include "app/core/screens/sectionbodies.h"
#include "app/core/screens/colorscheme.h"
#include "app/core/screens/studiotheme.h"
#include "app/media/episodedraft.h"
#include "app/media/mediaopening.h"
#include "app/media/screens/episodeseditor.h"
#include "app/media/screens/genrechooser.h"
#include "app/media/screens/genredropdown.h"
#include "app/media/screens/mediaeditoractions.h"
#include "app/media/screens/videolinkseditor.h"
#include "app/media/episodeseditorstate.h"
#include "core/fakeidentity.h"
#include "core/heldreplyserver.h"
#include "core/scriptedhttpserver.h"
#include "core/studiosettings.h"
#include "core_screens/screenstestkit.h"
#include "editorpage.h"

using namespace velmora;
using namespace velmora::testing;
using editortest::EditorPage;

namespace {

// A genre name in Myanmar script, used where the dropdown needs non-Latin entries.
const QString kMyanmarGenre = QStringLiteral("မြန်မာဇာတ်ကား");

// Reads the texts of widgets that are shown under `root`.
QStringList visible(const QWidget* root) { return testkit::visibleTexts(root); }

// A click that travels like the user's: into the window at the widget's
// centre, routed by the window to whichever widget takes it.
void clickThroughWindow(QWidget* target) {
  QWidget* window = target->window();
  // The point is the widget's centre in window coordinates; the window then routes the press, so a
  // disabled or covered widget does not receive it.
  const QPoint at = target->mapTo(window, target->rect().center());
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
  EditorPage::settle();
}

// A series record with two genres, status "completed" and one episode in season 2, served both as
// a held reply and as a scripted reply.
QByteArray seriesRecordJson() {
  return QByteArrayLiteral(
      "{\"title\":\"Late Harvest\",\"type\":\"series\",\"genres\":[\"Drama\",\"Korean\"],\"seriesStatus\":\"completed\","
      "\"quality\":\"720p\",\"episodes\":[{\"label\":\"Opening\",\"seasonNumber\":2,\"telegramUrl\":\"https://t.me/velmora_films/7\"}]}");
}

// One wheel notch over the middle of `target` (`delta` 120 up, -120 down),
// delivered as the window system's wheel is: to the widget under the pointer,
// then to each parent in turn while none has accepted it. (Qt passes on only
// spontaneous wheel events, which a test cannot make.)
void wheelUnderPointer(QWidget* target, int delta) {
  // `at` starts in the target's own coordinates.
  QPointF at = QPointF(target->rect().center());
  const QPointF global = target->mapToGlobal(at);
  for (QWidget* widget = target; widget; widget = widget->parentWidget()) {
    // A new event is built at each step, so one widget's accept flag does not carry over to its
    // parent.
    QWheelEvent wheel(at, global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    if (wheel.isAccepted() || widget->isWindow()) return;
    // Adding the widget's position moves the point into its parent's coordinates, for example a
    // centre of (50, 15) in a combo at (10, 20) becomes (60, 35).
    at += QPointF(widget->pos());
  }
}

// The form's drop-down named `dropDown` ("Add genre", "Series status" or
// "Season"), shown as staff reach it: a series for the status, with a second
// season added for the season selector.
QComboBox* shownDropDown(EditorPage& page, const QString& dropDown) {
  MediaEditorForm* form = page.form();
  // The genre drop-down already shows in the movie form that a new page opens with.
  if (dropDown == u"Add genre") return form->genreChooser()->dropdown()->comboBox();
  // The status and season drop-downs appear only for a series, so the form is switched first.
  QTest::mouseClick(form->seriesSegment(), Qt::LeftButton);
  EditorPage::settle();
  if (dropDown == u"Series status") return form->seriesStatusChoice();
  // Adding a season leaves two seasons, so the selector has a real choice and "Season 2" selected.
  QTest::mouseClick(form->episodesEditor()->addSeasonButton(), Qt::LeftButton);
  EditorPage::settle();
  return form->episodesEditor()->seasonSelector();
}

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& c) {
  // Each sRGB channel in 0..1 is linearised: up to 0.03928 it is divided by 12.92, above that it
  // goes through the 2.4 power.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  // The ratio runs from 1 (equal colours) to 21 (white on black: 1.05 / 0.05).
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text painted in `rect` of `image` against its fill:
// the fill is the colour most of the rect has, the text the pixel farthest
// from it in luminance (a glyph's stem reaches the pen's colour).
double paintedContrast(const QImage& image, const QRect& rect, QColor* fillOut = nullptr) {
  QHash<QRgb, int> counts;
  // Counts every exact pixel colour inside the rect, edges included.
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb fill = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    // The fill is the most frequent colour; on a tie, whichever the hash visits first wins.
    if (it.value() > most) {
      most = it.value();
      fill = it.key();
    }
  }
  // Starting at 1.0 covers a rect of one colour, whose only colour is the fill itself.
  double best = 1.0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) best = std::max(best, contrast(QColor(fill), QColor(it.key())));
  if (fillOut) *fillOut = QColor(fill);
  return best;
}

}  // namespace

class TestMediaEditorScreens : public QObject {
  Q_OBJECT

private:
  // Supplies the signed-in staff user whose token is sent as the bearer token.
  FakeIdentityClient m_identity;
  // Scripted studio back-end, reset before each test; tests queue its replies and read the
  // requests it recorded.
  ScriptedHttpServer m_server;
  // The settings as they were before the run, restored at the end.
  Settings m_original;

  // A studio back-end that answers only when the test says so.
  std::unique_ptr<HeldReplyServer> holdStudio() {
    // The answer callback returns no reply, so each request waits until releaseAll; the returned
    // owner has to outlive the page that talks to it.
    auto held = std::make_unique<HeldReplyServer>();
    held->setAnswer([](const HeldReplyServer::Request&) { return std::optional<HeldReplyServer::Reply>(); });
    // Points the studio base URL at the held server instead of the scripted one.
    velmora::testing::useStudioAt(held->baseUrl());
    return held;
  }

private Q_SLOTS:
  void initTestCase() {
    applyStudioTheme(*qApp);
    m_original = settings();
    m_identity.setUser(std::make_shared<FakeUser>(QStringLiteral("staff-1"), QStringLiteral("staff@velmora.test"),
                                                   QStringLiteral("token-1")));
    // Only the identity client is set; the second service is left null.
    setCloudServices(&m_identity, nullptr);
    // The editor alone: the library beside it would send requests of its own
    // to the scripted studio server, which these tests count.
    registerSectionBody(SectionBodyKind::mediaLibrary, {});
  }
  void init() {
    // Each test starts with no queued replies and no recorded requests, with the settings pointed
    // at this server.
    m_server.reset();
    Settings s = m_original;
    s.studioApiBaseUrl = m_server.baseUrl();
    overrideSettings(s);
  }
  void cleanupTestCase() {
    overrideSettings(m_original);
    setCloudServices(nullptr, nullptr);
  }

  void newItemForm() {
    // A new page opens the form for a new item: the movie type, quality 1080p and "Action" already
    // selected.
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    MediaEditorForm* form = page.form();
    QVERIFY(form);
    const QStringList texts = visible(form);
    for (const char* text : {"Add media", "Title", "Movie", "Series", "Quality", "Add genre", "Description",
                             "Poster photo link", "Poster", "Movie Telegram link", "Extra watch links", "Watch link 1",
                             "Add watch link", "Extra download links", "Download link 1", "Add download link",
                             "Save to Firestore"}) {
      QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
    }
    // Cancel belongs to edit mode and is hidden for a new item.
    QVERIFY(!texts.contains(QStringLiteral("Cancel")));
    QVERIFY(form->movieSegment()->isChecked());
    QVERIFY(!form->seriesSegment()->isChecked());
    QCOMPARE(form->qualityInput()->text(), QStringLiteral("1080p"));
    QCOMPARE(form->genreChooser()->chipTexts(), QStringList{QStringLiteral("Action")});
    QCOMPARE(form->genreChooser()->dropdown()->comboBox()->placeholderText(), QStringLiteral("Choose genre"));
    QVERIFY(form->saveButton()->isEnabled());
    QCOMPARE(form->watchLinksEditor()->objectName(), QStringLiteral("movie-watch-links"));
    QCOMPARE(form->downloadLinksEditor()->objectName(), QStringLiteral("movie-download-links"));
    QVERIFY(form->telegramInput()->placeholderText().startsWith(QStringLiteral("https://")));
    QCOMPARE(form->checkLinkButton()->toolTip(), QStringLiteral("Check link"));
    // A movie form has no episodes editor.
    QVERIFY(!form->episodesEditor());
  }

  void titleIsValidatedOnlyOnSave() {
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    MediaEditorForm* form = page.form();
    page.state.telegramUrl.setText(QStringLiteral("https://t.me/velmora_films/5"));
    // Filling only the link keeps the title error hidden until a save is tried.
    QVERIFY(!form->titleError()->isVisibleTo(form));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QVERIFY(form->titleError()->isVisibleTo(form));
    QCOMPARE(form->titleError()->text(), QStringLiteral("Title is required"));
    // A failed title check stops the save before any saving state is set.
    QVERIFY(!page.state.mediaSaving);
    QTest::keyClicks(form->titleInput(), QStringLiteral("x"));
    // The first keystroke in the title hides the error again.
    QVERIFY(!form->titleError()->isVisibleTo(form));
  }

  void typingKeepsTheInputAndItsCaret() {
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    MediaEditorForm* form = page.form();
    QLineEdit* title = form->titleInput();
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("Hello World"));
    QCOMPARE(page.state.title.text(), QStringLiteral("Hello World"));
    // With the caret after "Hello", typing "," inserts there, so the caret ends at 6.
    title->setCursorPosition(5);
    QTest::keyClicks(title, QStringLiteral(","));
    QCOMPARE(page.state.title.text(), QStringLiteral("Hello, World"));
    QCOMPARE(title->cursorPosition(), 6);

    // A refresh of the page keeps the same inputs and what they show.
    const int before = page.state.sectionRefreshCounter.value();
    // A page refresh bumps the counter but keeps the same form and input, so the caret stays at 6.
    page.context().refresh({});
    QCOMPARE(page.state.sectionRefreshCounter.value(), before + 1);
    QCOMPARE(page.form(), form);
    QCOMPARE(form->titleInput(), title);
    QCOMPARE(title->cursorPosition(), 6);

    // A change made elsewhere shows in the input.
    page.state.quality.setText(QStringLiteral("4K"));
    // The input follows its state field, so an edit made elsewhere shows at once.
    QCOMPARE(form->qualityInput()->text(), QStringLiteral("4K"));
  }

  void draftSurvivesClosingThePage() {
    StudioConsoleState* state = nullptr;
    auto page = std::make_unique<EditorPage>(testkit::user(QStringLiteral("staff-1")));
    QTest::keyClicks(page->form()->titleInput(), QStringLiteral("Draft title"));
    // A second page (for example ongoing) over the same console state.
    state = &page->state;
    // A second page for the ongoing section is built over the same console state and shows the
    // draft typed on the first page.
    auto* scope = new StaffSessionScope(AdminStaffRole::administrator, testkit::user(QStringLiteral("staff-1")));
    auto record = std::make_shared<SectionPageRecord>(state);
    // The host is bound to the record and the scope, and the scope takes the host as its child.
    auto* host = new SectionBodyHost(state, AdminSection::ongoing, SectionPageRecord::bind(record), scope);
    scope->setChild(host);
    SectionPage ongoing(AdminSection::ongoing, scope);
    ongoing.resize(1000, 800);
    ongoing.show();
    EditorPage::settle();
    auto* form = host->currentSwitch()->findChild<MediaEditorForm*>();
    QVERIFY(form);
    QCOMPARE(form->titleInput()->text(), QStringLiteral("Draft title"));
  }

  void editModeAndCancel() {
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    MediaEditorForm* form = page.form();
    // The row carries posterBase64 (empty here), which the next check shows is enough to open the
    // item without a request.
    openMediaForEditing(page.context(), QStringLiteral("m-1"),
                        Value{{"title", "Stored"}, {"type", "movie"}, {"posterBase64", ""},
                              {"watchLinks", Value::array({"https://cdn.example.com/a.mp4", "https://cdn.example.com/b.mp4"})}});
    EditorPage::settle();
    QCOMPARE(m_server.requestCount(), 0);  // the row held the poster: no request
    QCOMPARE(form->heading()->text(), QStringLiteral("Edit media"));
    QCOMPARE(form->saveButton()->text(), QStringLiteral("Update media"));
    QVERIFY(form->cancelButton()->isVisibleTo(form));
    QCOMPARE(form->titleInput()->text(), QStringLiteral("Stored"));
    // The two stored watch links become two link inputs.
    QCOMPARE(form->watchLinksEditor()->linkInputs().size(), 2);

    const int before = page.state.sectionRefreshCounter.value();
    // Cancel leaves edit mode: it clears the editing id and the draft, refreshes once, and goes
    // back to the new-item labels.
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    EditorPage::settle();
    QCOMPARE(page.state.sectionRefreshCounter.value(), before + 1);
    QCOMPARE(form->heading()->text(), QStringLiteral("Add media"));
    QCOMPARE(form->saveButton()->text(), QStringLiteral("Save to Firestore"));
    QVERIFY(!form->cancelButton()->isVisibleTo(form));
    QVERIFY(!page.state.mediaEditingId);
    QCOMPARE(form->titleInput()->text(), QString());
    // The cleared draft shows one empty link input.
    QCOMPARE(form->watchLinksEditor()->linkInputs().size(), 1);
  }

  void savingIgnoresThePointer() {
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    MediaEditorForm* form = page.form();
    page.state.mediaEditingId = QStringLiteral("m-2");
    // A running save is set by hand, so the form shows it without a real request.
    page.state.mediaSaving = true;
    page.state.notifyChanged();
    QCOMPARE(form->saveButton()->text(), QStringLiteral("Saving..."));
    QVERIFY(!form->saveButton()->isEnabled());
    QVERIFY(!form->cancelButton()->isEnabled());
    // The click goes through the window, as a pointer would, and leaves the type unchanged while
    // saving.
    clickThroughWindow(form->seriesSegment());
    QCOMPARE(page.state.mediaType, QStringLiteral("movie"));

    // "Edit" in the library does nothing while the save runs.
    openMediaForEditing(page.context(), QStringLiteral("other"), Value{{"title", "Other"}, {"posterBase64", ""}});
    QCOMPARE(page.state.mediaEditingId, std::optional<QString>(QStringLiteral("m-2")));

    page.state.mediaSaving = false;
    page.state.notifyChanged();
    QCOMPARE(form->saveButton()->text(), QStringLiteral("Update media"));
    // Once the save ends, the same click switches the type.
    clickThroughWindow(form->seriesSegment());
    QCOMPARE(page.state.mediaType, QStringLiteral("series"));
  }

  void typeSwitchShowsTheSeriesPart() {
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    MediaEditorForm* form = page.form();
    page.state.telegramUrl.setText(QStringLiteral("https://t.me/velmora_films/5"));
    page.state.watchLinks.setText(QStringLiteral("https://cdn.example.com/a.mp4"));
    QTest::mouseClick(form->seriesSegment(), Qt::LeftButton);
    EditorPage::settle();
    QVERIFY(form->seriesSegment()->isChecked());
    // For a series the movie link inputs go away and the episodes editor takes their place.
    QVERIFY(!form->telegramInput()->isVisibleTo(form));
    QVERIFY(!form->watchLinksEditor());
    EpisodesEditor* episodes = form->episodesEditor();
    QVERIFY(episodes);
    QCOMPARE(episodes->objectName(), QStringLiteral("media-episodes-editor"));
    QCOMPARE(form->seriesStatusChoice()->currentData().toString(), QStringLiteral("ongoing"));
    QCOMPARE(episodes->seasonSelector()->objectName(), QStringLiteral("episode-season-selector"));
    QCOMPARE(episodes->seasonSelector()->currentText(), QStringLiteral("Season 1"));
    QCOMPARE(episodes->cards().size(), 1);
    QCOMPARE(episodes->cards().first()->findChild<QLineEdit*>()->text(), QStringLiteral("Episode 1"));
    // The remove button of the only episode is disabled.
    QVERIFY(!episodes->cards().first()->findChild<QToolButton*>(QStringLiteral("episodeRemove"))->isEnabled());
    for (const char* text : {"Seasons & episodes", "Add season", "Add episode", "Episode title", "Episode links",
                             "Select a season to add or edit its episodes. Episode numbering starts again in each season."}) {
      QVERIFY2(visible(episodes).contains(QString::fromUtf8(text)), text);
    }
    // Showing a series writes no episode draft until the first edit.
    QCOMPARE(page.state.episodes.text(), QString());  // nothing written yet

    // The status choice.
    Q_EMIT form->seriesStatusChoice()->activated(1);
    QCOMPARE(page.state.seriesStatus, QStringLiteral("completed"));

    // Typing in an episode keeps its card; adding keeps the cards there.
    QLineEdit* firstTitle = episodes->cards().first()->findChild<QLineEdit*>();
    firstTitle->setFocus();
    // Selecting all first makes the typed "Pilot" replace "Episode 1".
    firstTitle->selectAll();
    QTest::keyClicks(firstTitle, QStringLiteral("Pilot"));
    QCOMPARE(episodeDraftRows(page.state.episodes.text()).first().label, QStringLiteral("Pilot"));
    QTest::mouseClick(episodes->addEpisodeButton(), Qt::LeftButton);
    EditorPage::settle();
    QCOMPARE(episodes->cards().size(), 2);
    // Adding an episode keeps the first card's line edit, so typing is not interrupted; the new
    // card's badge reads 2.
    QCOMPARE(episodes->cards().first()->findChild<QLineEdit*>(), firstTitle);
    QCOMPARE(episodes->cards().at(1)->findChild<QLabel*>(QStringLiteral("episodeBadge"))->text(), QStringLiteral("2"));
    QVERIFY(episodes->cards().first()->findChild<QToolButton*>(QStringLiteral("episodeRemove"))->isEnabled());

    QTest::mouseClick(episodes->addSeasonButton(), Qt::LeftButton);
    EditorPage::settle();
    // A new season is selected with its one fresh card.
    QCOMPARE(episodes->seasonSelector()->currentText(), QStringLiteral("Season 2"));
    QCOMPARE(episodes->cards().size(), 1);

    // Back to a movie: the episode draft is cleared, new link editors appear.
    QTest::mouseClick(form->movieSegment(), Qt::LeftButton);
    EditorPage::settle();
    QVERIFY(!form->episodesEditor());
    // Switching back to a movie clears the episode draft, and a fresh links editor shows one empty
    // input.
    QCOMPARE(page.state.episodes.text(), QString());
    QVERIFY(form->watchLinksEditor());
    QCOMPARE(form->watchLinksEditor()->linkInputs().size(), 1);
  }

  void removingALinkRowKeepsTheOthersCaret() {
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    page.state.watchLinks.setText(QStringLiteral("https://cdn.example.com/one.mp4\nhttps://cdn.example.com/two.mp4"));
    EditorPage::settle();
    VideoLinksEditor* links = page.form()->watchLinksEditor();
    QCOMPARE(links->linkInputs().size(), 2);
    // The inputs are plain-text edits, so a selection can be set through a text cursor.
    auto* second = qobject_cast<QPlainTextEdit*>(links->linkInputs().at(1));
    QVERIFY(second);
    second->setFocus();
    QTextCursor cursor = second->textCursor();
    // Selecting characters 8 to 12 of the second link lets the test check that removing the first
    // row leaves this selection intact.
    cursor.setPosition(8);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    second->setTextCursor(cursor);
    // Tool tips number the rows from 1.
    QCOMPARE(links->removeButtons().first()->toolTip(), QStringLiteral("Remove watch link 1"));

    QTest::mouseClick(qobject_cast<QToolButton*>(links->removeButtons().first()), Qt::LeftButton);
    EditorPage::settle();
    QCOMPARE(page.state.watchLinks.text(), QStringLiteral("https://cdn.example.com/two.mp4"));
    // The second input survives as the same widget with its selection, and its remove button is
    // renumbered to row 1.
    QCOMPARE(links->linkInputs(), QList<QWidget*>{second});
    QCOMPARE(second->textCursor().selectionStart(), 8);
    QCOMPARE(second->textCursor().selectionEnd(), 12);
    QCOMPARE(links->removeButtons().first()->toolTip(), QStringLiteral("Remove watch link 1"));

    // Typing in the row writes the trimmed text, the row stays.
    second->moveCursor(QTextCursor::End);
    // Trailing spaces stay in the input but are trimmed from the stored text, and the row is not
    // rebuilt.
    QTest::keyClicks(second, QStringLiteral("  "));
    QCOMPARE(page.state.watchLinks.text(), QStringLiteral("https://cdn.example.com/two.mp4"));
    QCOMPARE(links->linkInputs(), QList<QWidget*>{second});
    QCOMPARE(second->toPlainText(), QStringLiteral("https://cdn.example.com/two.mp4  "));

    // Adding a row leaves the parent text alone.
    QTest::mouseClick(links->addButton(), Qt::LeftButton);
    EditorPage::settle();
    QCOMPARE(links->linkInputs().size(), 2);
    // The added row is empty, so the stored text does not change.
    QCOMPARE(page.state.watchLinks.text(), QStringLiteral("https://cdn.example.com/two.mp4"));
  }

  void genresFromTheDropdown() {
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    GenreChooser* chooser = page.form()->genreChooser();
    QComboBox* combo = chooser->dropdown()->comboBox();
    QVERIFY(combo->isEnabled());
    // The dropdown lists the 35 default names except the selected "Action", with nothing shown as
    // chosen.
    QCOMPARE(combo->count(), 34);  // the default names but the selected "Action"
    QCOMPARE(combo->currentIndex(), -1);
    const int drama = combo->findText(QStringLiteral("Drama"));
    QVERIFY(drama >= 0);
    const int before = page.state.sectionRefreshCounter.value();
    // Activating an entry adds the genre, refreshes once, and takes the entry out of the list.
    Q_EMIT combo->activated(drama);
    EditorPage::settle();
    QCOMPARE(page.state.selectedGenres, (QStringList{QStringLiteral("Action"), QStringLiteral("Drama")}));
    QCOMPARE(page.state.sectionRefreshCounter.value(), before + 1);
    QCOMPARE(chooser->chipTexts(), (QStringList{QStringLiteral("Action"), QStringLiteral("Drama")}));
    QCOMPARE(combo->findText(QStringLiteral("Drama")), -1);
    QCOMPARE(combo->currentIndex(), -1);  // no chosen value shown

    // Adding a genre already there changes nothing and refreshes nothing.
    addGenre(page.context(), QStringLiteral(" Drama "));
    QCOMPARE(page.state.sectionRefreshCounter.value(), before + 1);

    // The chip buttons are matched by tool tip so that only the "Action" chip is clicked.
    for (QToolButton* remove : chooser->findChildren<QToolButton*>(QStringLiteral("genreChipRemove"))) {
      if (remove->toolTip() == QStringLiteral("Remove Action")) QTest::mouseClick(remove, Qt::LeftButton);
    }
    EditorPage::settle();
    QCOMPARE(page.state.selectedGenres, QStringList{QStringLiteral("Drama")});
    removeGenre(page.context(), QStringLiteral("Drama"));
    EditorPage::settle();
    // With no genre left, the chooser shows its empty message.
    QVERIFY(visible(chooser).contains(QStringLiteral("No genre selected.")));
  }

  // A closed drop-down of the form: four wheel notches down and four up
  // scroll the page and choose nothing, and so do arrow keys and letters; an
  // entry picked from the open list with Enter is a choice.
  void closedDropDownsChooseNothing_data() {
    QTest::addColumn<QString>("dropDown");
    QTest::addColumn<int>("pickRow");
    QTest::addColumn<QString>("picked");  // what the pick shows in the state
    // Row 1 of the genre list is the second default after "Action" is taken out, so picking it
    // appends "Latest Series".
    QTest::addRow("Add genre") << "Add genre" << 1 << "Action, Latest Series";
    QTest::addRow("Series status") << "Series status" << 1 << "completed";
    // The season selector starts on "Season 2", so picking row 0 moves back to "Season 1".
    QTest::addRow("Season") << "Season" << 0 << "Season 1";
  }
  void closedDropDownsChooseNothing() {
    QFETCH(QString, dropDown);
    QFETCH(int, pickRow);
    QFETCH(QString, picked);
    // The page is only 500 high, so the form scrolls and a wheel over a drop-down can move the
    // page.
    EditorPage page(testkit::user(QStringLiteral("staff-1")), 900, 500);
    QComboBox* combo = shownDropDown(page, dropDown);
    if (dropDown == u"Season") {
      QCOMPARE(combo->currentText(), QStringLiteral("Season 2"));
    }
    // What each drop-down changes: the selected genres, the series status, or the season shown.
    const auto shown = [&] {
      if (dropDown == u"Add genre") return page.state.selectedGenres.join(QStringLiteral(", "));
      if (dropDown == u"Series status") return page.state.seriesStatus;
      return combo->currentText();
    };
    const QString before = shown();
    const int index = combo->currentIndex();
    const int refreshes = page.state.sectionRefreshCounter.value();
    auto* scroll = page.page->findChild<QScrollArea*>(QStringLiteral("sectionScroll"));
    QScrollBar* bar = scroll->verticalScrollBar();
    // The test needs room to scroll and has to start at the top.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);

    const auto notches = [combo](int count, int delta) {
      for (int i = 0; i < count; ++i) {
        wheelUnderPointer(combo, delta);
        EditorPage::settle();
      }
    };
    // Four notches down have to move the page, not the choice; four up bring it back towards the
    // top.
    notches(4, -120);
    QCOMPARE(shown(), before);
    const int scrolled = bar->value();
    QVERIFY2(scrolled > 0, "the page did not scroll under the wheel");
    notches(4, 120);
    QCOMPARE(shown(), before);
    QVERIFY(bar->value() < scrolled);
    QCOMPARE(combo->currentIndex(), index);

    combo->setFocus();
    // Navigation keys on the closed box move neither the choice nor its index.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home}) {
      QTest::keyClick(combo, key);
      EditorPage::settle();
      QCOMPARE(shown(), before);
      QCOMPARE(combo->currentIndex(), index);
    }
    // Typed letters do not jump to a matching entry either, and nothing refreshes.
    QTest::keyClicks(combo, QStringLiteral("lcs"));
    EditorPage::settle();
    QCOMPARE(shown(), before);
    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(page.state.sectionRefreshCounter.value(), refreshes);
    QVERIFY(!combo->view()->isVisible());

    // Alt+Down opens the list; Enter there chooses the entry under the cursor.
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    // Alt+Down opens the popup, which appears asynchronously, hence the retrying check.
    QTRY_VERIFY(combo->view()->isVisible());
    // The current row is set in the open list, and Return there makes it the choice.
    combo->view()->setCurrentIndex(combo->model()->index(pickRow, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EditorPage::settle();
    QCOMPARE(shown(), picked);
  }

  // The open list of each drop-down: the entry under the pointer and the one
  // chosen with the arrow keys stand in the theme's on-container colours, the
  // text at least 4.5:1 against its fill (Latin and Myanmar entries, measured
  // on the painted pixels); the closed box keeps its arrow inside the field's
  // rounded border.
  void dropDownListsAreReadable_data() {
    QTest::addColumn<QString>("dropDown");
    QTest::addColumn<QString>("entry");
    QTest::addRow("Add genre, Latin") << "Add genre" << "Drama";
    QTest::addRow("Add genre, Myanmar") << "Add genre" << kMyanmarGenre;
    QTest::addRow("Series status") << "Series status" << "Completed";
    QTest::addRow("Season") << "Season" << "Season 2";
  }
  void dropDownListsAreReadable() {
    QFETCH(QString, dropDown);
    QFETCH(QString, entry);
    // A larger page that has to be active, so hover and keys reach the popup.
    EditorPage page(testkit::user(QStringLiteral("staff-1")), 1280, 900);
    QVERIFY(QTest::qWaitForWindowActive(page.page.get()));
    MediaEditorForm* form = page.form();
    QComboBox* combo = shownDropDown(page, dropDown);
    if (dropDown == u"Add genre") {
      // A short list with two Myanmar names makes sure the measured entry exists.
      form->genreChooser()->dropdown()->setOptions({QStringLiteral("Action"), QStringLiteral("Drama"), kMyanmarGenre,
                                                    QStringLiteral("ဟာသ")});
    } else {
      // The status and season boxes sit lower in a series form, so they are scrolled into view
      // before the grab.
      if (auto* scroll = page.page->findChild<QScrollArea*>(QStringLiteral("sectionScroll"))) scroll->ensureWidgetVisible(combo);
      EditorPage::settle();
    }

    // Closed: the field's border runs unbroken down its right side, and its
    // rounded corner shows the panel behind it, not a square arrow box.
    QWidget* holder = combo->parentWidget();
    // The grab comes from the parent over the combo's geometry, so the pixels outside its rounded
    // corner show what lies behind.
    const QImage closed = holder->grab(combo->geometry()).toImage();
    closed.save(editortest::outputPath(QStringLiteral("dropdown-closed-%1.png").arg(QTest::currentDataTag())));
    const QColor border = QColor::fromRgba(studio_colors::panelBorder);
    // The middle third of the rightmost column has to be exactly the border colour, with no arrow
    // box breaking it.
    for (int y = closed.height() / 3; y <= 2 * closed.height() / 3; ++y) {
      QCOMPARE(closed.pixelColor(closed.width() - 1, y), border);
    }
    // Near the top right the rounding leaves a pixel that is neither border nor field (RGB 11, 18,
    // 32).
    const QColor corner = closed.pixelColor(closed.width() - 1, 1);
    const QColor field(11, 18, 32);
    QVERIFY2(corner != border && corner != field,
             qPrintable(QStringLiteral("corner painted %1").arg(corner.name())));
    // An arrow is drawn, inside the border, in a light colour on the field.
    double arrow = 1.0;
    // The arrow is looked for in the last 32 columns except the 2 border columns, 6 rows either
    // side of the middle; its lightest pixel must reach 4.5:1 against the field.
    for (int x = closed.width() - 32; x < closed.width() - 2; ++x)
      for (int y = closed.height() / 2 - 6; y <= closed.height() / 2 + 6; ++y)
        arrow = std::max(arrow, contrast(closed.pixelColor(x, y), field));
    QVERIFY2(arrow >= 4.5, qPrintable(QString::number(arrow)));

    // Open the list with the pointer, as staff do.
    QTest::mouseClick(combo, Qt::LeftButton);
    QTRY_VERIFY(combo->view()->isVisible());
    QAbstractItemView* view = combo->view();
    const int row = combo->findText(entry);
    QVERIFY2(row >= 0, qPrintable(entry));
    const QModelIndex index = combo->model()->index(row, 0);
    const auto measured = [&](const char* how) {
      EditorPage::settle();
      QWidget* popup = view->window();
      const QImage shot = popup->grab().toImage();
      shot.save(editortest::outputPath(
          QStringLiteral("dropdown-open-%1-%2.png").arg(QTest::currentDataTag(), QLatin1String(how))));
      // The entry's rect is mapped from the viewport to the popup window, then inset by 2 pixels
      // so its frame edges do not count as text or fill.
      const QRect rect(view->viewport()->mapTo(popup, view->visualRect(index).topLeft()), view->visualRect(index).size());
      QColor fill;
      const double ratio = paintedContrast(shot, rect.adjusted(2, 2, -2, -2), &fill);
      QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2:1 on %3").arg(QLatin1String(how)).arg(ratio).arg(fill.name())));
      // The fill must be within 2 per channel of the theme's secondary container colour.
      const QColor container = QColor::fromRgba(kStudioColorScheme.secondaryContainer);
      QVERIFY2(qAbs(fill.red() - container.red()) <= 2 && qAbs(fill.green() - container.green()) <= 2 &&
                   qAbs(fill.blue() - container.blue()) <= 2,
               qPrintable(fill.name()));
    };
    // Hovered...
    QTest::mouseMove(view->viewport(), view->visualRect(index).center());
    // Hovering sets the current row asynchronously, so the check retries.
    QTRY_COMPARE(view->currentIndex().row(), row);
    measured("hovered");
    // ...and chosen with the keys: away and back.
    QTest::keyClick(view, row > 0 ? Qt::Key_Up : Qt::Key_Down);
    QTest::keyClick(view, row > 0 ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(view->currentIndex().row(), row);
    measured("keyboard");
    // Escape closes the list without a choice.
    QTest::keyClick(view, Qt::Key_Escape);
  }

  void myanmarEntriesAreTaller() {
    // The repeated Myanmar name is dropped, leaving two entries in first-seen order.
    GenreDropdown dropdown({kMyanmarGenre, QStringLiteral("Drama"), kMyanmarGenre}, {});
    QComboBox* combo = dropdown.comboBox();
    QCOMPARE(dropdown.entries(), (QStringList{kMyanmarGenre, QStringLiteral("Drama")}));
    // Myanmar entries get a line height of 1.55, Latin ones 1.0, and both use a font whose
    // families include Padauk.
    QCOMPARE(combo->itemData(0, GenreDropdown::kLineHeightRole).toDouble(), 1.55);
    QCOMPARE(combo->itemData(1, GenreDropdown::kLineHeightRole).toDouble(), 1.0);
    QVERIFY(combo->itemData(0, Qt::FontRole).value<QFont>().families().contains(QStringLiteral("Padauk")));
    QVERIFY(combo->itemData(1, Qt::FontRole).value<QFont>().families().contains(QStringLiteral("Padauk")));
    QStyleOptionViewItem option;
    option.initFrom(combo->view());
    const int myanmar = combo->view()->itemDelegate()->sizeHint(option, combo->model()->index(0, 0)).height();
    const int latin = combo->view()->itemDelegate()->sizeHint(option, combo->model()->index(1, 0)).height();
    // The delegate turns the larger line height into a taller row than the Latin one.
    QVERIFY2(myanmar > latin, qPrintable(QStringLiteral("%1 vs %2").arg(myanmar).arg(latin)));

    GenreDropdown empty({}, {});
    // With no entries the box is disabled.
    QVERIFY(!empty.comboBox()->isEnabled());
  }

  // An open whose reply comes after the form moved on does not overwrite it.
  // "Check link" and "Choose image" change their fields and refresh nothing:
  // a page refresh would reload the library and drop the pages it had loaded.
  void checkLinkAndChooseImageRefreshNothing() {
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    MediaEditorForm* form = page.form();
    page.state.telegramUrl.setText(QStringLiteral("  https://t.me/velmora_films/5?single "));
    const int refreshes = page.state.sectionRefreshCounter.value();
    QTest::mouseClick(form->checkLinkButton(), Qt::LeftButton);
    EditorPage::settle();
    // Check link trims the text and drops the query string, then fills the message id from the
    // last path part, 5.
    QCOMPARE(page.state.telegramUrl.text(), QStringLiteral("https://t.me/velmora_films/5"));
    QCOMPARE(form->telegramInput()->text(), QStringLiteral("https://t.me/velmora_films/5"));
    QCOMPARE(page.state.telegramMessageId.text(), QStringLiteral("5"));
    QCOMPARE(page.state.sectionRefreshCounter.value(), refreshes);

    // No file picker in this test: the pick ends with its message, unrefreshed.
    QTest::mouseClick(qobject_cast<QPushButton*>(testkit::buttonWithText(form, QStringLiteral("Choose image"))),
                      Qt::LeftButton);
    // Without a file picker the pick ends with its message, and the counter shows no refresh.
    QTRY_VERIFY(page.shownMessages().contains(QStringLiteral("Could not open the file picker.")));
    QCOMPARE(page.state.sectionRefreshCounter.value(), refreshes);
  }

  // Genre names are stored text: a chip's tool tip shows a name that looks
  // like markup as written.
  void genreChipToolTipIsPlainText() {
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    // The name looks like HTML, so a rich-text tool tip would render it instead of showing it.
    const QString genre = QStringLiteral("<b>Bold</b> &amp; <a href=\"x\">link</a>");
    addGenre(page.context(), genre);
    EditorPage::settle();
    QToolButton* remove = nullptr;
    for (QToolButton* b : page.form()->genreChooser()->findChildren<QToolButton*>(QStringLiteral("genreChipRemove"))) {
      // Buttons are found by accessible name, which holds the plain name.
      if (b->accessibleName() == QStringLiteral("Remove ") + genre) remove = b;
    }
    QVERIFY(remove);
    // The tool tip as shown reads the markup characters literally.
    QCOMPARE(testkit::shownToolTip(remove), QStringLiteral("Remove ") + genre);
    // A name that does not look like markup keeps its tool tip as it is.
    for (QToolButton* b : page.form()->genreChooser()->findChildren<QToolButton*>(QStringLiteral("genreChipRemove"))) {
      if (b->accessibleName() == u"Remove Action") QCOMPARE(b->toolTip(), QStringLiteral("Remove Action"));
    }
  }

  void lateReplyIsDropped_data() {
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("status");
    // Each row does one thing between the open and its late reply; only "nothing" lets the reply
    // fill the form.
    QTest::newRow("nothing else: the reply fills the form") << QStringLiteral("nothing") << 200;
    QTest::newRow("another open") << QStringLiteral("open") << 200;
    QTest::newRow("reset") << QStringLiteral("reset") << 200;
    QTest::newRow("cancel") << QStringLiteral("cancel") << 200;
    QTest::newRow("a save started") << QStringLiteral("save") << 200;
    QTest::newRow("another open, failing reply") << QStringLiteral("open") << 500;
  }
  void lateReplyIsDropped() {
    QFETCH(QString, then);
    QFETCH(int, status);
    // This test's studio holds its replies, so the first open stays pending while the row's action
    // runs.
    auto studio = holdStudio();
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    MediaEditorForm* form = page.form();

    // Without posterBase64 in the row, the open fetches the full record, which the held server
    // parks.
    openMediaForEditing(page.context(), QStringLiteral("item-a"), Value{{"title", "A row"}});
    QTRY_COMPARE(studio->requests().size(), 1);
    QCOMPARE(studio->requests().first().target, QByteArray("/api/studio/media/item-a"));
    if (then == u"open") {
      openMediaForEditing(page.context(), QStringLiteral("item-b"),
                          Value{{"title", "Item B"}, {"type", "movie"}, {"posterBase64", ""}});
    } else if (then == u"reset") {
      resetMediaForm(page.context());
      page.state.title.setText(QStringLiteral("Typed after reset"));
    } else if (then == u"cancel") {
      page.state.mediaEditingId = QStringLiteral("item-z");
      page.state.notifyChanged();
      QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    } else if (then == u"save") {
      // The save stops at its link rule: no request, but the draft on screen won.
      page.state.title.setText(QStringLiteral("Draft being saved"));
      // The draft has no link, so the save stops at its check with one message and sends no
      // request.
      QTest::mouseClick(form->saveButton(), Qt::LeftButton);
      QTRY_COMPARE(page.shownMessages().size(), 1);
    }
    const QString titleBefore = page.state.title.text();
    const std::optional<QString> idBefore = page.state.mediaEditingId;
    const QStringList messagesBefore = page.shownMessages();
    // One reply (status and the series record) goes to every parked request.
    studio->releaseAll({status, seriesRecordJson()});

    if (then == u"nothing") {
      // With nothing in between, the reply fills the form and the item becomes the one being
      // edited.
      QTRY_COMPARE(page.state.title.text(), QStringLiteral("Late Harvest"));
      QCOMPARE(page.state.mediaEditingId, std::optional<QString>(QStringLiteral("item-a")));
      return;
    }
    // Nothing is expected to change here, so a retrying check cannot be used; a fixed wait gives
    // the reply time to arrive.
    QTest::qWait(300);  // time for the reply to land
    QCOMPARE(page.state.title.text(), titleBefore);
    QCOMPARE(page.state.mediaEditingId, idBefore);
    // The reply is a series, so a form still on "movie" shows that it was not applied, and no
    // message shows for the failing 500 either.
    QCOMPARE(page.state.mediaType, QStringLiteral("movie"));
    QCOMPARE(page.shownMessages(), messagesBefore);
  }

  void openedItemShowsAtOnce() {
    m_server.enqueue(ScriptedReply::json(200, seriesRecordJson()));
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    MediaEditorForm* form = page.form();
    const int before = page.state.sectionRefreshCounter.value();
    // The row carries only a title, so the full record is fetched from the scripted server.
    openMediaForEditing(page.context(), QStringLiteral("series-7"), Value{{"title", "Late Harvest"}});
    QTRY_COMPARE(page.state.mediaEditingId, std::optional<QString>(QStringLiteral("series-7")));
    // The open refreshed the page once at once and once after the fill.
    QCOMPARE(page.state.sectionRefreshCounter.value(), before + 2);
    QCOMPARE(form->heading()->text(), QStringLiteral("Edit media"));
    QVERIFY(form->seriesSegment()->isChecked());
    // Status, genres, season 2 with its "Opening" episode and quality 720p all come from the
    // fetched record, not from the row.
    QCOMPARE(form->seriesStatusChoice()->currentData().toString(), QStringLiteral("completed"));
    QCOMPARE(form->genreChooser()->chipTexts(), (QStringList{QStringLiteral("Drama"), QStringLiteral("Korean")}));
    QVERIFY(form->episodesEditor());
    QCOMPARE(form->episodesEditor()->seasonSelector()->currentText(), QStringLiteral("Season 2"));
    QCOMPARE(form->episodesEditor()->cards().first()->findChild<QLineEdit*>()->text(), QStringLiteral("Opening"));
    QCOMPARE(form->qualityInput()->text(), QStringLiteral("720p"));
    const RecordedRequest request = m_server.lastRequest();
    // The fetch is a GET of the item's path, carrying the signed-in user's bearer token.
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, QByteArray("/api/studio/media/series-7"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer token-1"));
  }

  void failedOpenKeepsTheForm() {
    m_server.enqueue(ScriptedReply::json(404, "{\"detail\":\"gone\"}"));
    EditorPage page(testkit::user(QStringLiteral("staff-1")));
    page.state.title.setText(QStringLiteral("My draft"));
    openMediaForEditing(page.context(), QStringLiteral("missing"), Value{{"title", "Missing"}});
    // A 404 shows one message and leaves the typed draft and the new-item state as they were.
    QTRY_COMPARE(page.shownMessages(),
                 QStringList{QStringLiteral("Could not open this media item: Could not load this media item.")});
    QCOMPARE(page.state.title.text(), QStringLiteral("My draft"));
    QVERIFY(!page.state.mediaEditingId);
  }

  void openScrollsTheEditorIntoView() {
    EditorPage page(testkit::user(QStringLiteral("staff-1")), 900, 500);
    auto* scroll = page.page->findChild<QScrollArea*>(QStringLiteral("sectionScroll"));
    QVERIFY(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // Scrolled to the bottom, the form starts out of view.
    bar->setValue(bar->maximum());
    // "Edit" as the library gives it: its context may be any widget of the body.
    SectionBodyContext fromLibrary = page.context();
    for (QWidget* part : page.host->currentSwitch()->findChildren<QWidget*>()) {
      // The library body is registered empty, but it still has a widget marked with its kind,
      // which stands in for the context the library passes.
      if (part->property("sectionBodyKind").toInt() == static_cast<int>(SectionBodyKind::mediaLibrary)) fromLibrary.context = part;
    }
    QVERIFY(fromLibrary.context != page.context().context);
    openMediaForEditing(fromLibrary, QStringLiteral("m-3"), Value{{"title", "Scrolled"}, {"posterBase64", ""}});
    // The fields fill at once, before any scroll.
    QCOMPARE(page.form()->titleInput()->text(), QStringLiteral("Scrolled"));
    // After the next frame the scroll starts: an animation of 250 ms towards the editor.
    QTRY_VERIFY(bar->findChild<QPropertyAnimation*>());
    auto* animation = bar->findChild<QPropertyAnimation*>();
    QCOMPARE(animation->duration(), 250);
    QCOMPARE(animation->propertyName(), QByteArray("value"));
    const int editorTop = page.form()->mapTo(scroll->widget(), QPoint(0, 0)).y();
    // The scroll ends at the form's top in the scrolled content.
    QCOMPARE(animation->endValue().toInt(), editorTop);
    QTRY_COMPARE(bar->value(), editorTop);
  }

  void render_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("type");
    QTest::newRow("1280 movie") << 1280 << QStringLiteral("movie");
    QTest::newRow("900 movie") << 900 << QStringLiteral("movie");
    QTest::newRow("1280 series") << 1280 << QStringLiteral("series");
    QTest::newRow("900 series") << 900 << QStringLiteral("series");
  }
  void render() {
    QFETCH(int, width);
    QFETCH(QString, type);
    // A tall page with a mixed Myanmar and Latin title and a Myanmar genre, rendered for a look by
    // eye.
    EditorPage page(testkit::user(QStringLiteral("staff-1")), width, 1900);
    page.state.title.setText(QStringLiteral("ရွှေမြို့တော် Golden City"));
    page.state.selectedGenres = {QStringLiteral("Action"), kMyanmarGenre, QStringLiteral("Drama")};
    page.state.description.setText(QStringLiteral("A courier crosses the city in one night."));
    if (type == u"series") {
      page.state.mediaType = type;
      // Two season-1 episodes, the second with a blank title, so the render shows a generated
      // label.
      page.state.episodes.setText(encodeEpisodeDraft(
          {EpisodeDraft{QStringLiteral("Pilot"), {QStringLiteral("https://t.me/velmora_films/11")}, 1, 0},
           EpisodeDraft{QString(), {QStringLiteral("https://cdn.example.com/s1e2.mp4")}, 1, 1}}));
    } else {
      page.state.telegramUrl.setText(QStringLiteral("https://t.me/velmora_films/125"));
      page.state.watchLinks.setText(QStringLiteral("https://cdn.example.com/golden-city-1080.mp4"));
    }
    page.state.notifyChanged();
    page.context().refresh({});
    EditorPage::settle();
    // A short extra wait lets late layout and painting finish before the grab.
    QTest::qWait(50);
    QVERIFY(page.form()->genreChooser()->chipTexts().contains(kMyanmarGenre));
    QVERIFY(page.form()->isVisible());
    const QString file = editortest::outputPath(QStringLiteral("media-editor-%1-%2.png").arg(width).arg(type));
    QVERIFY(page.page->grab().save(file));
  }
};

// The screens need widgets, so the test runs with a full QApplication.
QTEST_MAIN(TestMediaEditorScreens)
#include "tst_mediaeditorscreens.moc"
