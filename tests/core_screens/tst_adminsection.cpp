// The console sections: their texts, their order and who may open them.

#include <QtTest/QTest>

#include "adminsection.h"

using velmora::AdminSection;
using velmora::AdminStaffRole;

// Checks each console section against a fixed table: its text form, title, subtitle, whether
// moderators may use it, and that it has an icon. It then checks which sections each staff role
// sees, in order, and may open. Each row of a _data slot is run through its matching test slot
// once. The two metatype declarations let QTest data columns carry the section enum and an
// optional role.
Q_DECLARE_METATYPE(AdminSection)
Q_DECLARE_METATYPE(std::optional<AdminStaffRole>)

class TestAdminSection : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void sections_data() {
    QTest::addColumn<AdminSection>("section");
    QTest::addColumn<QString>("textForm");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("moderatorAllowed");
    // Only the media and ongoing rows allow moderators. That pair is exactly the list the
    // moderator row of visibleByRole_data expects, so the two tables must change together.
    QTest::newRow("media") << AdminSection::media << "_AdminSection.media" << "Media"
                           << "Add movies, series episodes, posters, and Telegram links." << true;
    QTest::newRow("ongoing") << AdminSection::ongoing << "_AdminSection.ongoing" << "Ongoing Series"
                             << "Find and update currently running series." << true;
    QTest::newRow("moderators") << AdminSection::moderators << "_AdminSection.moderators" << "Moderators"
                                << "Assign and revoke media-only staff access." << false;
    QTest::newRow("genres") << AdminSection::genres << "_AdminSection.genres" << "Genre Order"
                            << "Arrange user app sections and hide or show genres." << false;
    QTest::newRow("ads") << AdminSection::ads << "_AdminSection.ads" << "Ads"
                         << "Create and edit banners shown in the user app." << false;
    QTest::newRow("notifications") << AdminSection::notifications << "_AdminSection.notifications"
                                   << "Notifications" << "Announce a movie or update with a name and poster." << false;
    QTest::newRow("updates") << AdminSection::updates << "_AdminSection.updates" << "App Update"
                             << "Set user app version, release notes, and APK download link." << false;
    QTest::newRow("users") << AdminSection::users << "_AdminSection.users" << "Users"
                           << "View free, premium, and blocked users." << false;
    QTest::newRow("settings") << AdminSection::settings << "_AdminSection.settings" << "Settings"
                              << "Set Telethon server, cache URL, bot token, and session." << false;
  }

  void sections() {
    QFETCH(AdminSection, section);
    QFETCH(QString, textForm);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(bool, moderatorAllowed);
    // toString gives the enum's prefixed text form; for example, AdminSection::media must give
    // "_AdminSection.media".
    QCOMPARE(velmora::toString(section), textForm);
    const velmora::AdminSectionInfo& info = velmora::adminSectionInfo(section);
    QCOMPARE(info.title, title);
    QCOMPARE(info.subtitle, subtitle);
    QCOMPARE(info.moderatorAllowed, moderatorAllowed);
    // Only a non-empty icon name is required here; which glyph it names is not pinned.
    QVERIFY(!info.iconName.isEmpty());
    // Only the genre glyph points in the reading direction.
    QCOMPARE(info.iconMirroredInRtl, section == AdminSection::genres);
  }

  void visibleByRole_data() {
    QTest::addColumn<std::optional<AdminStaffRole>>("role");
    QTest::addColumn<QStringList>("titles");
    // The order of this list is checked, because the test compares the whole QStringList and not
    // just its members.
    const QStringList all{"Media", "Ongoing Series", "Moderators", "Genre Order", "Ads", "Notifications",
                          "App Update", "Users", "Settings"};
    QTest::newRow("administrator") << std::optional<AdminStaffRole>(AdminStaffRole::administrator) << all;
    QTest::newRow("moderator") << std::optional<AdminStaffRole>(AdminStaffRole::moderator)
                               << QStringList{"Media", "Ongoing Series"};
    // An empty role sees every section, exactly as an administrator does.
    QTest::newRow("no role") << std::optional<AdminStaffRole>() << all;
  }

  void visibleByRole() {
    QFETCH(std::optional<AdminStaffRole>, role);
    QFETCH(QStringList, titles);
    QStringList shown;
    // Titles are collected in the order visibleSections returns them, so any reordering of
    // sections fails the comparison below.
    for (AdminSection section : velmora::visibleSections(role)) shown << velmora::adminSectionInfo(section).title;
    QCOMPARE(shown, titles);
    // mayOpenSection must agree with visibility for every section. For example, a moderator may
    // open Media but not Ads, because "Ads" is absent from its titles.
    for (AdminSection section : velmora::allAdminSections()) {
      QCOMPARE(velmora::mayOpenSection(role, section), titles.contains(velmora::adminSectionInfo(section).title));
    }
  }
};

// Only plain data is checked here, so a core application without widgets is enough.
QTEST_GUILESS_MAIN(TestAdminSection)
#include "tst_adminsection.moc"
