/*
 * Drives MediaLibraryPanel over a FakeLibraryBackend whose search, totals and remove calls wait
 * until the test settles them. Each test builds a Page, a window with the panel above a
 * MessageBarHost. The page is wired to a StudioConsoleState and to an edit callback that records
 * the id and row it receives. Tests answer or fail the recorded calls, then check what the panel
 * shows, enables and sends. Row buttons are clicked at MediaLibraryRowDelegate::buttonRect, so
 * clicks follow the delegate's own layout. Several tests save grabs to the output directory for a
 * visual look.
 */
#include "tst_medialibrarypanel.h"

#include <QtCore/QDir>
#include <QtCore/QSet>
#include <QtGui/QHelpEvent>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include "app/core/screens/keyboardhabits.h"
#include "app/core/screens/messagebarhost.h"
#include "app/core/screens/staffsessionscope.h"
#include "app/core/screens/studiotheme.h"
#include "app/core/studioconsolestate.h"
#include "app/media/screens/medialibrarydeletedialog.h"
#include "app/media/screens/medialibrarypanel.h"
#include "app/media/screens/medialibraryrowdelegate.h"
#include "app/media/screens/totalstile.h"
#include "media_library/fakelibrarybackend.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// A section page stand-in: a message bar host and the panel below it.
struct Page {
  StudioConsoleState console{true};
  // Declared before window, so the window and the panel it owns are destroyed first. The fake's
  // destructor then fails any unsettled call, and no panel is left to act on it.
  FakeLibraryBackend fake;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  MessageBarHost* messages = nullptr;
  MediaLibraryPanel* panel = nullptr;
  // Every id and row handed to the edit callback, in order; it stays empty when an edit is
  // refused.
  QList<std::pair<QString, cloud::Value>> edits;

  // ongoingOnly picks both the ongoing section and its filter. moderator sets isModerator and the
  // owner uid "mod-uid". width sizes the window, whose height is fixed at 900. Pending events run
  // before returning, so tests see the panel's first calls and layout.
  explicit Page(bool ongoingOnly = false, bool moderator = false, int width = 560) {
    auto* column = new QVBoxLayout(window.get());
    SectionBodyContext context;
    context.state = &console;
    context.context = window.get();
    context.section = ongoingOnly ? AdminSection::ongoing : AdminSection::media;
    context.ongoingOnly = ongoingOnly;
    context.isModerator = moderator;
    if (moderator) context.ownerUid = QStringLiteral("mod-uid");
    panel = new MediaLibraryPanel(
        context, [this](const QString& id, const cloud::Value& item) { edits.append({id, item}); }, fake.backend(),
        window.get());
    column->addWidget(panel);
    column->addStretch(1);
    messages = new MessageBarHost(window.get());
    column->addWidget(messages);
    window->resize(width, 900);
    window->show();
    QCoreApplication::processEvents();
  }

  void answerFirstPage(int count, int total, bool hasMore) {
    // Answers the latest search with rows m-0 onward. Processing events lets the panel show them
    // before the caller checks.
    fake.lastSearch()->succeed(searchPage(QStringLiteral("m"), 0, count, total, hasMore));
    QCoreApplication::processEvents();
  }
  QRect rowRect(int row) const {
    return panel->resultsView()->visualRect(panel->resultsView()->model()->index(row, 0));
  }
  // The row is scrolled into view first so its rectangle lies in the viewport. The delete flag is
  // passed because a hidden Delete button changes where the other buttons stand.
  void clickButton(int row, MediaLibraryRowDelegate::Button button) {
    panel->resultsView()->scrollTo(panel->resultsView()->model()->index(row, 0));
    const QRect rect = MediaLibraryRowDelegate::buttonRect(rowRect(row), button, panel->rowActions(row).deleteShown);
    QTest::mouseClick(panel->resultsView()->viewport(), Qt::LeftButton, {}, rect.center());
    QCoreApplication::processEvents();
  }
  // Null while no delete dialog is open.
  MediaLibraryDeleteDialog* dialog() const { return panel->findChild<MediaLibraryDeleteDialog*>(); }
  QStringList visibleLabels() const {
    QStringList texts;
    for (QLabel* label : panel->findChildren<QLabel*>())
      if (label->isVisibleTo(panel) && !label->text().isEmpty()) texts << label->text();
    return texts;
  }
};

QString outputPath(const QString& name) {
  // The environment variable wins, then the compile-time directory, then the temporary directory.
  // The chosen directory is created if missing.
  QString dir = qEnvironmentVariable("VELMORA_TEST_OUTPUT_DIR");
#ifdef VELMORA_TEST_OUTPUT_DIR
  if (dir.isEmpty()) dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR);
#endif
  if (dir.isEmpty()) dir = QDir::tempPath();
  QDir().mkpath(dir);
  return QDir(dir).absoluteFilePath(name);
}

// The screen background behind the panel, as the console's page has it.
void paintScreenBackground(QWidget* window) {
  // Fills the window with a fixed dark colour so the saved grabs show the panel on a background
  // like the console's page.
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, QColor(8, 11, 18));
  window->setPalette(palette);
  window->setAutoFillBackground(true);
}

}  // namespace

void MediaLibraryPanelTest::initTestCase() { applyStudioTheme(*qApp); }

void MediaLibraryPanelTest::headingAndTotalsFollowTheSection_data() {
  QTest::addColumn<bool>("ongoing");
  QTest::addColumn<QString>("heading");
  QTest::addColumn<bool>("totalsShown");
  QTest::addRow("media") << false << QStringLiteral("Firestore media") << true;
  QTest::addRow("ongoing") << true << QStringLiteral("Ongoing series") << false;
}

void MediaLibraryPanelTest::headingAndTotalsFollowTheSection() {
  QFETCH(bool, ongoing);
  QFETCH(QString, heading);
  QFETCH(bool, totalsShown);
  Page page(ongoing);
  QVERIFY(page.visibleLabels().contains(heading));
  QVERIFY(page.visibleLabels().contains(QStringLiteral("Search title, genre, quality")));
  // The totals are requested once in either section, even though the ongoing section hides the
  // tiles.
  QCOMPARE(page.fake.totalsCalls().size(), 1);  // asked in both sections
  QCOMPARE(page.fake.lastSearch()->ongoingOnly, ongoing);
  auto* totals = page.panel->findChild<QWidget*>(QStringLiteral("mediaLibraryTotals"));
  QVERIFY(totals);
  QCOMPARE(totals->isVisibleTo(page.panel), totalsShown);
  if (!totalsShown) return;

  // The fake totals {12, 5, 7} appear as Movies 5, Series 7 and Total 12, and each tile is at
  // least 112 pixels wide.
  page.fake.totalsCalls().first()->succeedTotals({12, 5, 7});
  QCoreApplication::processEvents();
  const QList<TotalsTile*> tiles = page.panel->totalsTiles();
  QCOMPARE(tiles.size(), 3);
  QCOMPARE(tiles[0]->label(), QStringLiteral("Movies"));
  QCOMPARE(tiles[0]->count(), 5);
  QCOMPARE(tiles[1]->label(), QStringLiteral("Series"));
  QCOMPARE(tiles[1]->count(), 7);
  QCOMPARE(tiles[2]->label(), QStringLiteral("Total"));
  QCOMPARE(tiles[2]->count(), 12);
  QVERIFY(tiles[0]->isVisibleTo(page.panel));
  QVERIFY(tiles[0]->width() >= 112);
  QVERIFY(page.visibleLabels().contains(QStringLiteral("12")));

  // A failed reload shows the notice until a later one succeeds.
  page.panel->state()->panelUpdated(1, std::nullopt);
  QVERIFY(tiles[0]->isVisibleTo(page.panel));  // the last result stays while it runs
  page.fake.totalsCalls().last()->fail(QStringLiteral("Could not load media totals."));
  QCoreApplication::processEvents();
  QVERIFY(page.visibleLabels().contains(QStringLiteral("Media totals are temporarily unavailable.")));
  QVERIFY(!tiles[0]->isVisibleTo(page.panel));
}

void MediaLibraryPanelTest::totalsWrapOnANarrowPanel() {
  Page page(false, false, 560);
  // At 560 pixels all three tiles share one row, left to right. At 330 pixels the third wraps
  // below, and the row's height grows to contain it.
  page.fake.totalsCalls().first()->succeedTotals({10000, 6200, 3800});
  QCoreApplication::processEvents();
  const QList<TotalsTile*> tiles = page.panel->totalsTiles();
  QCOMPARE(tiles[0]->y(), tiles[2]->y());  // one row where they fit
  QVERIFY(tiles[0]->x() < tiles[1]->x() && tiles[1]->x() < tiles[2]->x());
  page.window->resize(330, 900);
  // Posted events carry the layout requests of the resize, so the tile positions are current after
  // this call.
  QCoreApplication::sendPostedEvents();  // the layouts of the new width
  QVERIFY(tiles[2]->y() > tiles[0]->y());  // "Total" continues below
  // The row grew to hold the second line: the next part starts below it.
  auto* row = page.panel->findChild<QWidget*>(QStringLiteral("mediaLibraryTotals"));
  QVERIFY(tiles[2]->mapTo(row, QPoint(0, tiles[2]->height())).y() <= row->height());
  QVERIFY(page.window->grab().save(outputPath(QStringLiteral("library-narrow-330.png"))));
  for (TotalsTile* tile : tiles) QVERIFY(tile->width() >= 112);
}

void MediaLibraryPanelTest::resultsAreaCases() {
  Page page;
  // The panel shows loading, then failure with the error prefixed by "Search failed: " and an
  // enabled retry. Retry sends a second search, and an empty reply shows the empty notice. A page
  // of 50 out of 120 finally shows the list, the count line and a 520-pixel view.
  QCOMPARE(page.panel->shownResults(), MediaLibraryPanel::Results::loading);
  page.fake.lastSearch()->fail(QStringLiteral("Could not search the complete media library."));
  QCoreApplication::processEvents();
  QCOMPARE(page.panel->shownResults(), MediaLibraryPanel::Results::failed);
  QVERIFY(page.visibleLabels().contains(QStringLiteral("Search failed: Could not search the complete media library.")));
  QVERIFY(page.panel->retryButton()->isVisibleTo(page.panel));
  QCOMPARE(page.panel->retryButton()->text(), QStringLiteral("Retry search"));
  QVERIFY(page.panel->retryButton()->isEnabled());

  QTest::mouseClick(page.panel->retryButton(), Qt::LeftButton);
  QCOMPARE(page.fake.searches().size(), 2);
  QCOMPARE(page.panel->shownResults(), MediaLibraryPanel::Results::loading);
  page.fake.lastSearch()->succeed(searchPage(QStringLiteral("m"), 0, 0, 0, false));
  QCoreApplication::processEvents();
  QCOMPARE(page.panel->shownResults(), MediaLibraryPanel::Results::empty);
  QVERIFY(page.visibleLabels().contains(QStringLiteral("No matching media found in the complete library.")));

  page.panel->state()->loadSearchPage();
  page.answerFirstPage(50, 120, true);
  QCOMPARE(page.panel->shownResults(), MediaLibraryPanel::Results::list);
  QCOMPARE(page.panel->countLineText(), QStringLiteral("120 results \u2022 showing 50"));
  QCOMPARE(page.panel->resultsView()->height(), 520);
  QCOMPARE(page.panel->resultsView()->model()->rowCount(), 50);
}

void MediaLibraryPanelTest::furtherPageButtonWhileLoading() {
  Page page;
  page.answerFirstPage(50, 60, true);
  QPushButton* more = page.panel->loadMoreButton();
  QVERIFY(more->isVisibleTo(page.panel));
  QCOMPARE(more->text(), QStringLiteral("Load more results"));
  QVERIFY(more->isEnabled());

  QTest::mouseClick(more, Qt::LeftButton);
  // The further page's offset is the 50 rows already shown. The button turns into a disabled
  // "Searching…" while the rows stay listed.
  QCOMPARE(page.fake.lastSearch()->offset, 50);
  QCOMPARE(more->text(), QStringLiteral("Searching\u2026"));
  QVERIFY(!more->isEnabled());
  QCOMPARE(page.panel->shownResults(), MediaLibraryPanel::Results::list);  // rows stay visible

  page.fake.lastSearch()->fail(QStringLiteral("The operation timed out."));
  QCoreApplication::processEvents();
  // A failed further page keeps the 50 rows, adds a notice with the error and re-enables the
  // button. A later success of 10 more, totalling 60 with no more to come, hides both the button
  // and the notice.
  QVERIFY(page.visibleLabels().contains(QStringLiteral("Could not load more results: The operation timed out.")));
  QVERIFY(more->isVisibleTo(page.panel));
  QVERIFY(more->isEnabled());
  QCOMPARE(page.panel->resultsView()->model()->rowCount(), 50);

  QTest::mouseClick(more, Qt::LeftButton);
  page.fake.lastSearch()->succeed(searchPage(QStringLiteral("m"), 50, 10, 60, false));
  QCoreApplication::processEvents();
  QCOMPARE(page.panel->countLineText(), QStringLiteral("60 results \u2022 showing 60"));
  QVERIFY(!more->isVisibleTo(page.panel));
  QVERIFY(!page.visibleLabels().join('\n').contains(QStringLiteral("Could not load more results")));
}

// "Load more results" pressed with Return keeps the focus while it searches
// ("Searching…", disabled): a second Return presses nothing, and once the
// page has come the button has the focus again, ready for the next page.
void MediaLibraryPanelTest::furtherPageButtonKeepsTheFocus() {
  // Installed on the application before the page is built and before any key is sent.
  KeyboardHabits::install(*qApp);
  Page page;
  QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
  page.answerFirstPage(50, 120, true);
  QPushButton* more = page.panel->loadMoreButton();
  more->setFocus(Qt::TabFocusReason);
  QTRY_COMPARE(QApplication::focusWidget(), more);
  const int searches = page.fake.searches().size();

  QTest::keyClick(page.window->windowHandle(), Qt::Key_Return);
  QCOMPARE(page.fake.searches().size(), searches + 1);
  QVERIFY(!more->isEnabled());
  // While the search runs, focus must not fall to the search field, and any widget that holds it
  // must take no focus. The Return and Space that follow therefore start no search.
  QWidget* meanwhile = QApplication::focusWidget();
  QVERIFY(meanwhile != page.panel->searchField());
  QVERIFY(!meanwhile || meanwhile->focusPolicy() == Qt::NoFocus);
  QTest::keyClick(page.window->windowHandle(), Qt::Key_Return);
  QTest::keyClick(page.window->windowHandle(), Qt::Key_Space);
  QCOMPARE(page.fake.searches().size(), searches + 1);

  page.fake.lastSearch()->succeed(searchPage(QStringLiteral("m"), 50, 50, 120, true));
  QCoreApplication::processEvents();
  QTRY_COMPARE(QApplication::focusWidget(), more);
  QTest::keyClick(page.window->windowHandle(), Qt::Key_Return);
  QCOMPARE(page.fake.searches().size(), searches + 2);
  // After the second page arrives the button regains focus, and Return asks for offset 100, which
  // is 50 plus 50.
  QCOMPARE(page.fake.lastSearch()->offset, 100);
}

// Twelve long Myanmar titles that differ only in their last words: each row
// paints a title of its own (the cut goes in the middle, so the ends stay),
// in the wide arrangement's narrow library and in the narrow arrangement's
// full-width one, and the pointer on a cut title shows it whole.
void MediaLibraryPanelTest::longTitlesStayDistinguishable_data() {
  QTest::addColumn<int>("width");
  QTest::addRow("wide arrangement (library beside the editor)") << 540;
  QTest::addRow("narrow arrangement (library below the editor)") << 880;
}

void MediaLibraryPanelTest::longTitlesStayDistinguishable() {
  QFETCH(int, width);
  Page page(false, false, width);
  paintScreenBackground(page.window.get());
  // Every title shares this long prefix and differs only in the final part's number, so only a cut
  // that keeps the end can tell the rows apart.
  const QString start = QStringLiteral("မြန်မာ့ရိုးရာ ဇာတ်လမ်းတွဲ ရွှေမြို့တော်၏ နောက်ဆုံးနေ့ရက်များ နှင့် မိုးသက်မုန်တိုင်း ညများ "
                                       "ပုဂံပုံပြင် အစစ်အမှန် ဇာတ်ကြောင်း ");
  const QStringList numbers{"၁", "၂", "၃", "၄", "၅", "၆", "၇", "၈", "၉", "၁၀", "၁၁", "၁၂"};
  cloud::Value items = cloud::Value::array();
  QStringList titles;
  for (int i = 0; i < numbers.size(); ++i) {
    titles << start + QStringLiteral("အပိုင်း ") + numbers[i];
    items.push_back({{"id", QStringLiteral("long-%1").arg(i).toStdString()},
                     {"title", titles.last().toStdString()},
                     {"type", "series"},
                     {"quality", "HD"},
                     {"genre", "Myanmar"}});
  }
  page.fake.lastSearch()->succeed(
      cloud::Value{{"items", items}, {"total", 12}, {"next_offset", 12}, {"has_more", false}});
  QCoreApplication::processEvents();
  QListView* view = page.panel->resultsView();
  QCOMPARE(view->model()->rowCount(), 12);

  // The title line of each row as painted.
  QSet<QByteArray> painted;
  for (int row = 0; row < titles.size(); ++row) {
    view->scrollTo(view->model()->index(row, 0));
    QCoreApplication::processEvents();
    const QRect rect = page.rowRect(row);
    // The band starts 16 pixels in and 8 pixels down from the row's corner, is 30 pixels high, and
    // is 116 pixels narrower than the row so it stays left of the buttons.
    const QRect titleBand(rect.left() + 16, rect.top() + 8, rect.width() - 116, 30);  // left of the buttons
    const QImage band = view->viewport()->grab(titleBand).toImage().convertToFormat(QImage::Format_RGB32);
    if (row == 0) band.save(outputPath(QStringLiteral("library-long-title-%1.png").arg(width)));
    // The raw pixels of each band go into a set. Twelve distinct entries, checked after the loop,
    // mean every row painted a different title.
    painted.insert(QByteArray(reinterpret_cast<const char*>(band.constBits()), band.sizeInBytes()));

    // Cut between whole characters: no mark of a Myanmar syllable stands
    // alone after the ellipsis.
    const QString shown = MediaLibraryRowDelegate::shownTitle(titles[row], titleBand.width());
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    // The ellipsis must be neither first nor last, and the character after it must not be a
    // combining mark.
    QVERIFY2(cut > 0 && cut + 1 < shown.size() && !shown.at(cut + 1).isMark(), qPrintable(shown));
    QVERIFY(shown.endsWith(QStringLiteral("အပိုင်း ") + numbers[row]));

    // Cut to fit, whole under the pointer.
    const QPoint on(rect.left() + 40, rect.top() + 24);
    // A tooltip event at a point on the title must show the whole title, however it was cut.
    QHelpEvent help(QEvent::ToolTip, on, view->viewport()->mapToGlobal(on));
    QApplication::sendEvent(view->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains(titles[row]), qPrintable(QToolTip::text()));
    QToolTip::hideText();
  }
  QCOMPARE(painted.size(), titles.size());
  QVERIFY(page.window->grab().save(outputPath(QStringLiteral("library-long-titles-%1.png").arg(width))));
}

void MediaLibraryPanelTest::searchFieldClearButton() {
  Page page;
  page.answerFirstPage(5, 5, false);
  QAction* clear = page.panel->clearSearchAction();
  QCOMPARE(clear->toolTip(), QStringLiteral("Clear search"));
  QVERIFY(!clear->isVisible());

  // Blanks alone count as an empty query. After "yangon" the query is trimmed, and the list shows
  // empty until the delayed search is sent, within 2 seconds, as the second search.
  QTest::keyClicks(page.panel->searchField(), QStringLiteral("  "));
  QVERIFY(!clear->isVisible());  // blanks are an empty query
  QTest::keyClicks(page.panel->searchField(), QStringLiteral("yangon"));
  QVERIFY(clear->isVisible());
  QCOMPARE(page.panel->state()->query(), QStringLiteral("yangon"));
  QCOMPARE(page.panel->shownResults(), MediaLibraryPanel::Results::empty);
  QTRY_COMPARE_WITH_TIMEOUT(page.fake.searches().size(), 2, 2000);
  page.fake.lastSearch()->succeed(searchPage(QStringLiteral("y"), 0, 1, 1, false));

  // Triggering the action empties the field, hides the action, and sends the unfiltered search at
  // once as the third call.
  clear->trigger();
  QCOMPARE(page.panel->searchField()->text(), QString());
  QVERIFY(!clear->isVisible());
  QCOMPARE(page.fake.searches().size(), 3);
  QCOMPARE(page.fake.lastSearch()->query, QString());
}

void MediaLibraryPanelTest::moderatorSeesEditButNoDelete() {
  Page page(false, true);
  page.answerFirstPage(3, 3, false);
  for (int row = 0; row < 3; ++row) {
    // A moderator may edit every row but sees no Delete. Clicking at the edit position records one
    // edit and opens no dialog.
    QVERIFY(page.panel->rowActions(row).editEnabled);
    QVERIFY(!page.panel->rowActions(row).deleteShown);
  }
  // Where "Delete" would stand, "Edit" stands; nothing opens a dialog.
  page.clickButton(1, MediaLibraryRowDelegate::Button::edit);
  QCOMPARE(page.edits.size(), 1);
  QVERIFY(!page.dialog());
}

void MediaLibraryPanelTest::savingDisablesEveryRowButton() {
  Page page;
  page.answerFirstPage(3, 3, false);
  // Setting mediaSaving and notifying the change disables both buttons on every row. Clicks then
  // neither record an edit nor open a dialog, and clearing the flag re-enables them.
  page.console.mediaSaving = true;
  page.console.notifyChanged();
  for (int row = 0; row < 3; ++row) {
    QVERIFY(!page.panel->rowActions(row).editEnabled);
    QVERIFY(!page.panel->rowActions(row).deleteEnabled);
  }
  page.clickButton(0, MediaLibraryRowDelegate::Button::edit);
  page.clickButton(0, MediaLibraryRowDelegate::Button::remove);
  QVERIFY(page.edits.isEmpty());
  QVERIFY(!page.dialog());

  page.console.mediaSaving = false;
  page.console.notifyChanged();
  QVERIFY(page.panel->rowActions(0).editEnabled);
  QVERIFY(page.panel->rowActions(0).deleteEnabled);
}

void MediaLibraryPanelTest::editHandsOverIdAndRow() {
  Page page;
  page.answerFirstPage(3, 3, false);
  page.clickButton(2, MediaLibraryRowDelegate::Button::edit);
  QCOMPARE(page.edits.size(), 1);
  // The edit callback receives the row's id and the row item exactly as the search returned it.
  QCOMPARE(page.edits[0].first, QStringLiteral("m-2"));
  QCOMPARE(page.edits[0].second.at("title").get<std::string>(), std::string("Title m-2"));
  QCOMPARE(page.edits[0].second.at("genre").get<std::string>(), std::string("Drama"));
}

void MediaLibraryPanelTest::deleteAsksFirst_data() {
  // The answer strings select a Cancel click, Escape, or a Delete click whose remove call later
  // succeeds or fails.
  QTest::addColumn<QString>("answer");  // cancel, dismiss, delete-ok, delete-refused
  QTest::addColumn<int>("removes");
  QTest::addColumn<QString>("message");
  QTest::addRow("cancel") << "cancel" << 0 << QString();
  QTest::addRow("dismissed") << "dismiss" << 0 << QString();
  QTest::addRow("deleted") << "delete-ok" << 1 << QStringLiteral("Deleted \"Title m-1\".");
  QTest::addRow("refused") << "delete-refused" << 1
                           << QStringLiteral("Delete failed. Check your connection and administrator access, then try again.");
}

void MediaLibraryPanelTest::deleteAsksFirst() {
  QFETCH(QString, answer);
  QFETCH(int, removes);
  QFETCH(QString, message);
  Page page;
  page.answerFirstPage(3, 3, false);
  page.clickButton(1, MediaLibraryRowDelegate::Button::remove);
  MediaLibraryDeleteDialog* dialog = page.dialog();
  QVERIFY(dialog);
  QVERIFY(dialog->isVisible());
  QCOMPARE(dialog->windowTitle(), QStringLiteral("Delete media?"));
  // The dialog names the row's title in both its question and, after a success, the message bar.
  QCOMPARE(dialog->contentText(),
           QStringLiteral("Delete \"Title m-1\" from the library? This removes its movie or episode listing for all users."));
  QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
  QCOMPARE(dialog->deleteButton()->text(), QStringLiteral("Delete"));

  if (answer == "cancel") {
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  } else if (answer == "dismiss") {
    QTest::keyClick(dialog, Qt::Key_Escape);
  } else {
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
  }
  QCoreApplication::processEvents();
  QCOMPARE(page.fake.removes().size(), removes);
  if (removes == 0) {
    // With nothing removed, the row stays deletable and all three rows remain.
    QVERIFY(page.panel->rowActions(1).deleteEnabled);
    QCOMPARE(page.panel->resultsView()->model()->rowCount(), 3);
    return;
  }
  QCOMPARE(page.fake.removes().first()->id, QStringLiteral("m-1"));
  // Only the row being deleted is disabled while its remove call is pending.
  QVERIFY(!page.panel->rowActions(1).deleteEnabled);  // while it runs
  QVERIFY(page.panel->rowActions(0).deleteEnabled);   // other rows may be deleted meanwhile
  if (answer == "delete-ok") {
    page.fake.removes().first()->succeed();
  } else {
    page.fake.removes().first()->fail(QStringLiteral("Delete failed. Please retry."));
  }
  QCoreApplication::processEvents();
  // A refusal shows the panel's fixed message, not the error text the fake failed with. A success
  // drops the row and leaves two.
  QCOMPARE(page.messages->currentText(), message);
  QCOMPARE(page.panel->resultsView()->model()->rowCount(), answer == "delete-ok" ? 2 : 3);
  if (answer == "delete-refused") QVERIFY(page.panel->rowActions(1).deleteEnabled);  // may be tried again at once
}

void MediaLibraryPanelTest::closingThePageDuringADeleteShowsNothing() {
  Page page;
  page.answerFirstPage(3, 3, false);
  page.clickButton(0, MediaLibraryRowDelegate::Button::remove);
  QTest::mouseClick(page.dialog()->deleteButton(), Qt::LeftButton);
  QCOMPARE(page.fake.removes().size(), 1);
  // The panel is destroyed while its remove call is pending. Settling the call afterwards must
  // show no message and start no second totals call.
  delete page.panel;
  page.panel = nullptr;
  page.fake.removes().first()->succeed();
  QCoreApplication::processEvents();
  QCOMPARE(page.messages->currentText(), QString());
  QCOMPARE(page.fake.totalsCalls().size(), 1);
}

void MediaLibraryPanelTest::refreshOfTheSectionBodyKeepsTheTypedQuery() {
  Page page;
  page.answerFirstPage(3, 3, false);
  QTest::keyClicks(page.panel->searchField(), QStringLiteral("drama"));
  QTRY_COMPARE_WITH_TIMEOUT(page.fake.searches().size(), 2, 2000);
  page.fake.lastSearch()->succeed(searchPage(QStringLiteral("d"), 0, 2, 2, false));

  SectionBodyContext context;
  context.state = &page.console;
  context.context = page.window.get();
  // A section refresh with counter 1 keeps the typed "drama". It sends a third search with that
  // query and a second totals call.
  context.refreshCounter = 1;
  page.panel->refreshSectionBody(context);
  QCOMPARE(page.panel->searchField()->text(), QStringLiteral("drama"));
  QCOMPARE(page.fake.searches().size(), 3);
  QCOMPARE(page.fake.lastSearch()->query, QStringLiteral("drama"));
  QCOMPARE(page.fake.totalsCalls().size(), 2);
}

void MediaLibraryPanelTest::rendersForALook() {
  // The library's width in the wide arrangement of a 1280 window (4 of 9
  // parts beside the editor) and the full width of a 900 window.
  for (const auto& [width, name] : {std::pair{548, QStringLiteral("library-1280.png")},
                                    std::pair{860, QStringLiteral("library-900.png")}}) {
    Page page(false, false, width);
    paintScreenBackground(page.window.get());
    page.fake.totalsCalls().first()->succeedTotals({10000, 6200, 3800});
    cloud::Value reply = searchPage(QStringLiteral("m"), 0, 50, 10000, true);
    // Row 0 gets a Myanmar title and two genres, and row 1 a long title with many genres. Row 2
    // loses its title, so the grab shows a row without one.
    reply["items"][0]["title"] = "ရွှေမြို့တော်";
    reply["items"][0]["genre"] = "Myanmar, Drama";
    reply["items"][1]["title"] = "A very long title of a series that does not fit on one line of the library panel at all";
    reply["items"][1]["type"] = "series";
    reply["items"][1]["genre"] = "Historical, War, Adventure, Family, Animation, Mystery, Investigation, Thriller, Crime";
    reply["items"][2].erase("title");
    page.fake.lastSearch()->succeed(reply);
    page.window->resize(width, 980);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(page.window->grab().save(outputPath(name)));
  }
  Page ongoing(true, true, 548);
  paintScreenBackground(ongoing.window.get());
  // The ongoing section as a moderator, after its first search failed.
  ongoing.fake.lastSearch()->fail(QStringLiteral("Could not search the complete media library."));
  QCoreApplication::processEvents();
  QVERIFY(ongoing.window->grab().save(outputPath(QStringLiteral("library-ongoing-failed.png"))));

  Page asking(false, false, 548);
  asking.answerFirstPage(3, 3, false);
  asking.clickButton(0, MediaLibraryRowDelegate::Button::remove);
  QVERIFY(asking.dialog());
  // The dialog's own window is grabbed once it has been exposed on screen.
  QVERIFY(QTest::qWaitForWindowExposed(asking.dialog()));
  QVERIFY(asking.dialog()->grab().save(outputPath(QStringLiteral("library-delete-dialog.png"))));
}

// QTEST_MAIN creates the QApplication that the panel's widgets need.
QTEST_MAIN(MediaLibraryPanelTest)
