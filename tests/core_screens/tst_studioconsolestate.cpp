// The console state at creation: the drafts a fresh console offers.

#include <QtTest/QTest>

#include "studioconsolestate.h"

using velmora::StudioConsoleState;
using velmora::TextField;

// Each test builds its own StudioConsoleState, so no test sees a draft left behind by another.
class TestStudioConsoleState : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Only four fields start with a value: genreText, quality, updateVersion and updateBuildNumber.
  // Every other field listed here starts empty. Each row is named after its field, so a failure
  // names the draft that differs.
  void textFieldsAtCreation_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    const QList<std::pair<const char*, const char*>> rows{
        {"genreText", "Action"},   {"quality", "1080p"},   {"updateVersion", "1.0.22"},
        {"updateBuildNumber", "2033"}, {"title", ""},      {"description", ""},
        {"posterUrl", ""},         {"posterBase64", ""},   {"streamUrl", ""},
        {"downloadUrl", ""},       {"watchLinks", ""},     {"downloadLinks", ""},
        {"telegramUrl", ""},       {"telegramChat", ""},   {"telegramMessageId", ""},
        {"ingestBaseUrl", ""},     {"episodes", ""},       {"newGenre", ""},
        {"adTitle", ""},           {"adSubtitle", ""},     {"adImageUrl", ""},
        {"adImageBase64", ""},     {"adActionUrl", ""},    {"notificationName", ""},
        {"notificationImageUrl", ""}, {"notificationLink", ""}, {"notificationMediaId", ""},
        {"updatePhoneLink", ""},   {"updateTvLink", ""},   {"updateTabletLink", ""},
        {"updateLegacyLink", ""},  {"updateWindowsLink", ""}, {"updateWebLink", ""},
        {"updateLinuxLink", ""},   {"updateMacosLink", ""}, {"updateIosLink", ""},
        {"updateReleaseNotes", ""},
    };
    // The names and values are ASCII literals, so converting them with fromLatin1 keeps them
    // unchanged.
    for (const auto& [field, expected] : rows) QTest::newRow(field) << QString::fromLatin1(field) << QString::fromLatin1(expected);
  }

  // A fresh state for each row, so the test reads the value the constructor gave and nothing set
  // by an earlier row.
  void textFieldsAtCreation() {
    QFETCH(QString, field);
    QFETCH(QString, expected);
    StudioConsoleState state;
    QCOMPARE(textOf(state, field), expected);
  }

  // Built with the argument true, this state must report cloudReady() and mounted() as true.
  void choicesAndFlagsAtCreation() {
    StudioConsoleState state(true);
    QVERIFY(state.cloudReady());
    QVERIFY(state.mounted());
    QCOMPARE(state.mediaType, QStringLiteral("movie"));
    QCOMPARE(state.seriesStatus, QStringLiteral("ongoing"));
    // The selected genres start as "Action", the same value as the genreText draft.
    QCOMPARE(state.selectedGenres, QStringList{QStringLiteral("Action")});
    // Each of these must test false at creation, whatever its type: no editing id, loaded record,
    // pending id, saving flag or save queue.
    QVERIFY(!state.mediaEditingId);
    QVERIFY(!state.loadedMediaRecord);
    QVERIFY(!state.pendingNewMediaId);
    QVERIFY(!state.mediaSaving);
    QVERIFY(!state.mediaSaveQueue);
    QVERIFY(!state.editedAdId);
    QVERIFY(!state.notificationPublishing);
    QVERIFY(!state.pendingNotificationId);
    QVERIFY(!state.lastNotificationFingerprint);
    QVERIFY(!state.notificationSaveQueue);
    // The refresh counter starts at zero; page records raise it from there.
    QCOMPARE(state.sectionRefreshCounter.value(), 0);
  }

  // Two consoles in one process (a test, a restart of the frame) never share drafts.
  void statesDoNotShareFields() {
    // A title typed into one state and a counter raised in it must stay out of the other. This
    // shows the drafts and the counter belong to each instance.
    StudioConsoleState first;
    StudioConsoleState second;
    first.title.setText(QStringLiteral("Typed"));
    first.sectionRefreshCounter.increment();
    QCOMPARE(second.title.text(), QString());
    QCOMPARE(second.sectionRefreshCounter.value(), 0);
  }

private:
  // The hash maps each name used by the data rows to the matching member of `s`. QHash::value
  // returns nullptr for a name that is missing, and qFatal then stops the run. A misspelt row
  // therefore cannot pass by comparing an empty string.
  static QString textOf(StudioConsoleState& s, const QString& name) {
    const QHash<QString, TextField*> fields{
        {"genreText", &s.genreText}, {"quality", &s.quality}, {"updateVersion", &s.updateVersion},
        {"updateBuildNumber", &s.updateBuildNumber}, {"title", &s.title}, {"description", &s.description},
        {"posterUrl", &s.posterUrl}, {"posterBase64", &s.posterBase64}, {"streamUrl", &s.streamUrl},
        {"downloadUrl", &s.downloadUrl}, {"watchLinks", &s.watchLinks}, {"downloadLinks", &s.downloadLinks},
        {"telegramUrl", &s.telegramUrl}, {"telegramChat", &s.telegramChat},
        {"telegramMessageId", &s.telegramMessageId}, {"ingestBaseUrl", &s.ingestBaseUrl},
        {"episodes", &s.episodes}, {"newGenre", &s.newGenre}, {"adTitle", &s.adTitle},
        {"adSubtitle", &s.adSubtitle}, {"adImageUrl", &s.adImageUrl}, {"adImageBase64", &s.adImageBase64},
        {"adActionUrl", &s.adActionUrl}, {"notificationName", &s.notificationName},
        {"notificationImageUrl", &s.notificationImageUrl}, {"notificationLink", &s.notificationLink},
        {"notificationMediaId", &s.notificationMediaId}, {"updatePhoneLink", &s.updatePhoneLink},
        {"updateTvLink", &s.updateTvLink}, {"updateTabletLink", &s.updateTabletLink},
        {"updateLegacyLink", &s.updateLegacyLink}, {"updateWindowsLink", &s.updateWindowsLink},
        {"updateWebLink", &s.updateWebLink}, {"updateLinuxLink", &s.updateLinuxLink},
        {"updateMacosLink", &s.updateMacosLink}, {"updateIosLink", &s.updateIosLink},
        {"updateReleaseNotes", &s.updateReleaseNotes},
    };
    TextField* field = fields.value(name);
    if (!field) qFatal("unknown field %s", qPrintable(name));
    // Returns the field's current text, so the caller compares a value and holds no pointer into
    // the state.
    return field->text();
  }
};

// Runs with a QCoreApplication only, since these checks build no widgets.
QTEST_GUILESS_MAIN(TestStudioConsoleState)
#include "tst_studioconsolestate.moc"
