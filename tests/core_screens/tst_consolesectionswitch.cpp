// ConsoleSectionSwitch: which body each section gets, with what, arranged
// how; and the access card for a moderator on an administrators' section.

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include "accessproblemcard.h"
#include "consolesectionswitch.h"
#include "screenstestkit.h"
#include "staffsessionscope.h"
#include "studioconsolestate.h"
#include "studiotheme.h"

using namespace velmora;

Q_DECLARE_METATYPE(AdminSection)
Q_DECLARE_METATYPE(SectionBodyKind)

namespace {

// Every kind RecordingBodies registers and later clears. Body object names use each kind's int
// value, and mediaArrangement looks up "body-0" and "body-1", so it expects mediaEditor and
// mediaLibrary to be 0 and 1.
const QList<SectionBodyKind> kAllKinds{
    SectionBodyKind::mediaEditor, SectionBodyKind::mediaLibrary, SectionBodyKind::moderators,
    SectionBodyKind::genres,      SectionBodyKind::ads,          SectionBodyKind::notifications,
    SectionBodyKind::updates,     SectionBodyKind::users,        SectionBodyKind::settings};

// Registers a recording builder for every body kind; unregisters on exit.
struct RecordingBodies {
  RecordingBodies() {
    for (SectionBodyKind kind : kAllKinds) {
      // The builder captures this, so the RecordingBodies must outlive any switch built while it
      // is registered. Each test declares bodies before its Fixture, so the Fixture and its
      // widgets are destroyed first.
      registerSectionBody(kind, [this, kind](const SectionBodyContext& c) -> QWidget* {
        calls.append({kind, c});
        // Parenting to c.context puts the body wherever the switch asks. The minimum height of 40
        // gives the layout something to arrange, so the geometry checks in mediaArrangement
        // compare real rectangles.
        auto* body = new QWidget(c.context);
        body->setObjectName(QStringLiteral("body-%1").arg(static_cast<int>(kind)));
        body->setMinimumHeight(40);
        return body;
      });
    }
  }
  ~RecordingBodies() {
    // Registering an empty function clears each builder, so later tests start with none.
    // unregisteredBodyIsEmpty depends on this.
    for (SectionBodyKind kind : kAllKinds) registerSectionBody(kind, {});
  }
  // Returns the first recorded context for the kind, or nullptr if that kind was never built. The
  // pointer points into calls and goes stale if calls grows.
  const SectionBodyContext* contextOf(SectionBodyKind kind) const {
    for (const auto& [k, c] : calls) {
      if (k == kind) return &c;
    }
    return nullptr;
  }
  QList<std::pair<SectionBodyKind, SectionBodyContext>> calls;
};

struct Fixture {
  // The scope carries the role under test and a user whose uid, "mod-7", comes back as ownerUid in
  // a moderator's library context.
  explicit Fixture(AdminStaffRole role) : scope(role, testkit::user(QStringLiteral("mod-7"))) {}
  ConsoleSectionSwitch* build(AdminSection section, bool wide) {
    // The refresh callback runs the given change only if there is one, and counts every call
    // either way. afterChangeRunsWorkThenRefresh reads that count.
    auto* sw = new ConsoleSectionSwitch(state, &scope, section, wide, [this](const std::function<void()>& change) {
      if (change) change();
      ++refreshes;
    });
    // The scope becomes the switch's parent, so the switch is laid out, shown and destroyed with
    // it.
    scope.setChild(sw);
    return sw;
  }
  StudioConsoleState state{true};
  StaffSessionScope scope;
  int refreshes = 0;
};

}  // namespace

class TestConsoleSectionSwitch : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { applyStudioTheme(*qApp); }

  void mediaSections_data() {
    QTest::addColumn<AdminSection>("section");
    QTest::addColumn<AdminStaffRole>("role");
    QTest::addColumn<bool>("ongoingOnly");
    QTest::addColumn<bool>("isModerator");
    QTest::newRow("media, administrator") << AdminSection::media << AdminStaffRole::administrator << false << false;
    QTest::newRow("ongoing, administrator") << AdminSection::ongoing << AdminStaffRole::administrator << true << false;
    QTest::newRow("media, moderator") << AdminSection::media << AdminStaffRole::moderator << false << true;
    QTest::newRow("ongoing, moderator") << AdminSection::ongoing << AdminStaffRole::moderator << true << true;
  }

  void mediaSections() {
    QFETCH(AdminSection, section);
    QFETCH(AdminStaffRole, role);
    QFETCH(bool, ongoingOnly);
    QFETCH(bool, isModerator);
    RecordingBodies bodies;
    Fixture f(role);
    // The counter is set before building, so a 7 in the library context shows the switch reads it
    // when it is constructed.
    f.state.sectionRefreshCounter.setValue(7);
    ConsoleSectionSwitch* sw = f.build(section, false);
    QVERIFY(sw->showsBody());
    // Both media and ongoing build exactly two bodies, the editor first and then the library.
    QCOMPARE(bodies.calls.size(), 2);
    QVERIFY(bodies.calls[0].first == SectionBodyKind::mediaEditor);
    QVERIFY(bodies.calls[1].first == SectionBodyKind::mediaLibrary);
    const SectionBodyContext* library = bodies.contextOf(SectionBodyKind::mediaLibrary);
    QCOMPARE(library->ongoingOnly, ongoingOnly);
    QCOMPARE(library->isModerator, isModerator);
    // Only a moderator's library is limited to the moderator's own uid; an administrator's gets
    // nullopt.
    QCOMPARE(library->ownerUid, isModerator ? std::optional<QString>(QStringLiteral("mod-7")) : std::nullopt);
    QCOMPARE(library->refreshCounter, 7);
    QCOMPARE(library->state, &f.state);
    QVERIFY(library->cloudReady);
  }

  void mediaArrangement_data() {
    QTest::addColumn<bool>("wide");
    QTest::newRow("wide: side by side") << true;
    QTest::newRow("narrow: one below the other") << false;
  }

  void mediaArrangement() {
    QFETCH(bool, wide);
    RecordingBodies bodies;
    Fixture f(AdminStaffRole::administrator);
    ConsoleSectionSwitch* sw = f.build(AdminSection::media, wide);
    // The wide flag is passed to build on its own; these sizes only give each arrangement room.
    f.scope.resize(wide ? 940 : 700, 400);
    f.scope.show();
    QCoreApplication::processEvents();
    const QRect editor = sw->findChild<QWidget*>(QStringLiteral("body-0"))->geometry();
    const QRect library = sw->findChild<QWidget*>(QStringLiteral("body-1"))->geometry();
    if (wide) {
      QCOMPARE(editor.top(), library.top());
      // QRect::right() is inclusive, so left minus right minus 1 is the gap in pixels between the
      // two bodies.
      QCOMPARE(library.left() - editor.right() - 1, 20);
      // Five parts to four.
      QVERIFY(qAbs(editor.width() * 4 - library.width() * 5) <= 9);
    } else {
      QCOMPARE(editor.left(), library.left());
      QCOMPARE(library.top() - editor.bottom() - 1, 20);
      // In the narrow arrangement the editor spans the full 700 pixels of the scope, with no side
      // margin.
      QCOMPARE(editor.width(), 700);
    }
  }

  void otherSections_data() {
    QTest::addColumn<AdminSection>("section");
    QTest::addColumn<SectionBodyKind>("kind");
    QTest::newRow("moderators") << AdminSection::moderators << SectionBodyKind::moderators;
    QTest::newRow("genres") << AdminSection::genres << SectionBodyKind::genres;
    QTest::newRow("ads") << AdminSection::ads << SectionBodyKind::ads;
    QTest::newRow("notifications") << AdminSection::notifications << SectionBodyKind::notifications;
    QTest::newRow("updates") << AdminSection::updates << SectionBodyKind::updates;
    QTest::newRow("users") << AdminSection::users << SectionBodyKind::users;
    QTest::newRow("settings") << AdminSection::settings << SectionBodyKind::settings;
  }

  void otherSections() {
    QFETCH(AdminSection, section);
    QFETCH(SectionBodyKind, kind);
    RecordingBodies bodies;
    Fixture f(AdminStaffRole::administrator);
    ConsoleSectionSwitch* sw = f.build(section, true);
    QCOMPARE(bodies.calls.size(), 1);
    QVERIFY(bodies.calls[0].first == kind);
    // The context carries the section and the wide flag given to build, and an administrator gets
    // no ownerUid.
    QVERIFY(bodies.calls[0].second.section == section);
    QVERIFY(bodies.calls[0].second.wide);
    QVERIFY(!bodies.calls[0].second.ownerUid);
    // The built body is found under the switch, so the switch keeps what the builder returned as
    // its descendant.
    QVERIFY(sw->findChild<QWidget*>(QStringLiteral("body-%1").arg(static_cast<int>(kind))));
  }

  // A section whose area has not plugged its body in opens with an empty one.
  void unregisteredBodyIsEmpty() {
    // There is no RecordingBodies here, so every builder is empty because the earlier tests'
    // destructors cleared them.
    Fixture f(AdminStaffRole::administrator);
    ConsoleSectionSwitch* sw = f.build(AdminSection::users, false);
    QVERIFY(sw->showsBody());
    QVERIFY(!sw->findChild<AccessProblemCard*>());
    // An empty body still counts as showing a body, but it has no card and no visible text.
    QVERIFY(testkit::visibleTexts(sw).isEmpty());
  }

  // A page left open while the account became a moderator: no administrators'
  // body, a card with "Sign out" and no retry.
  void moderatorOnAdministratorsSection_data() {
    QTest::addColumn<AdminSection>("section");
    // Rows come from the section table, so every section with moderatorAllowed false gets a row
    // without being listed here.
    for (AdminSection s : allAdminSections()) {
      if (!adminSectionInfo(s).moderatorAllowed) QTest::newRow(qPrintable(toString(s))) << s;
    }
  }

  void moderatorOnAdministratorsSection() {
    QFETCH(AdminSection, section);
    RecordingBodies bodies;
    Fixture f(AdminStaffRole::moderator);
    ConsoleSectionSwitch* sw = f.build(section, true);
    QVERIFY(!sw->showsBody());
    // The builder is never called: the administrators' body is not even built and then hidden.
    QVERIFY(bodies.calls.isEmpty());
    auto* card = sw->findChild<AccessProblemCard*>();
    QVERIFY(card);
    QCOMPARE(card->message(), QStringLiteral("This section needs an administrator account."));
    QVERIFY(!card->hasRetry());
    QVERIFY(testkit::buttonWithText(card, QStringLiteral("Sign out")));
    QVERIFY(!testkit::buttonWithText(card, QStringLiteral("Retry access check")));
  }

  void afterChangeRunsWorkThenRefresh() {
    RecordingBodies bodies;
    Fixture f(AdminStaffRole::administrator);
    f.build(AdminSection::ads, false);
    QStringList order;
    const SectionBodyContext& c = bodies.calls[0].second;
    // The copy swaps in a recording refresh, so the order of work and refresh can be seen without
    // touching the fixture's count.
    SectionBodyContext copy = c;
    copy.refresh = [&](const std::function<void()>&) { order << "refresh"; };
    // afterChange wraps the work and returns a callable; calling it runs the work and then the
    // context's refresh, giving the order "work", "refresh".
    copy.afterChange([&] { order << "work"; })();
    QCOMPARE(order, (QStringList{"work", "refresh"}));
    // The switch hands the page's refresh on unchanged.
    c.refresh({});
    // The empty change is skipped by the fixture's check on change, but the call still counts, so
    // refreshes goes from 0 to 1.
    QCOMPARE(f.refreshes, 1);
  }
};

QTEST_MAIN(TestConsoleSectionSwitch)
#include "tst_consolesectionswitch.moc"
