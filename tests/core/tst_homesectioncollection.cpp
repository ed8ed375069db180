// The home-section vocabulary: kinds, built-in rows, ids and the default list.

#include <QtTest/QtTest>

#include "core/homesectioncollection.h"

using namespace velmora;

// Registering cloud::Value and the optional kind as metatypes lets QTest data columns carry them;
// QFETCH needs the same registered types.
Q_DECLARE_METATYPE(cloud::Value)
Q_DECLARE_METATYPE(std::optional<velmora::HomeSectionKind>)

class TestHomeSectionCollection : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void readsKinds_data() {
    QTest::addColumn<cloud::Value>("stored");
    QTest::addColumn<std::optional<HomeSectionKind>>("kind");
    // A default-constructed Value, standing for nothing stored, reads as a genre row rather than
    // as no kind.
    QTest::addRow("absent is a genre row") << cloud::Value() << std::optional(HomeSectionKind::genre);
    QTest::addRow("genre") << cloud::Value("genre") << std::optional(HomeSectionKind::genre);
    QTest::addRow("newestMovies") << cloud::Value("newestMovies") << std::optional(HomeSectionKind::newestMovies);
    QTest::addRow("newestSeries") << cloud::Value("newestSeries") << std::optional(HomeSectionKind::newestSeries);
    // Matching is exact text: a capitalised spelling, unknown text or any non-text value yields an
    // empty optional.
    QTest::addRow("case matters") << cloud::Value("Genre") << std::optional<HomeSectionKind>();
    QTest::addRow("other text") << cloud::Value("banner") << std::optional<HomeSectionKind>();
    QTest::addRow("number") << cloud::Value(1) << std::optional<HomeSectionKind>();
  }
  void readsKinds() {
    QFETCH(cloud::Value, stored);
    QFETCH(std::optional<HomeSectionKind>, kind);
    QCOMPARE(readHomeSectionKind(stored), kind);
    // Round trip: for each known kind, writing it with homeSectionKindText and reading it back
    // gives the same kind.
    if (kind) QCOMPARE(readHomeSectionKind(cloud::Value(homeSectionKindText(*kind).toStdString())), kind);
  }

  void builtInRows() {
    const auto& rows = builtInHomeSections();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].id, QStringLiteral("__newest_movies"));
    QCOMPARE(rows[0].title, QStringLiteral("Newest Movies"));
    // The two built-in rows carry the negative orders -2 and -1 and come back in that order.
    QCOMPARE(rows[0].order, -2);
    QCOMPARE(rows[0].kind, HomeSectionKind::newestMovies);
    QCOMPARE(rows[1].id, QStringLiteral("__newest_series"));
    QCOMPARE(rows[1].title, QStringLiteral("Newest Series"));
    QCOMPARE(rows[1].order, -1);
    QCOMPARE(rows[1].kind, HomeSectionKind::newestSeries);
    QVERIFY(rows[0].visible && rows[1].visible);
    QVERIFY(builtInHomeSection(QStringLiteral("__newest_series")).has_value());
    // Lookup by id is case-sensitive: only the exact id finds the row.
    QVERIFY(!builtInHomeSection(QStringLiteral("__Newest_series")).has_value());
  }

  void defaultNames() {
    const QStringList& names = defaultGenreNames();
    QCOMPARE(names.size(), 35);
    QCOMPARE(names.first(), QStringLiteral("Latest Movies"));
    QCOMPARE(names.at(3), QStringLiteral("Completed Series"));
    QCOMPARE(names.at(17), QStringLiteral("Martial Arts"));
    QCOMPARE(names.last(), QStringLiteral("Myanmar"));
    // Building a set from the list and comparing sizes checks that none of the 35 names repeats.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 35);
  }

  void idsFromNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("usable");
    QTest::addRow("trimmed") << "  Drama " << "Drama" << true;
    // A slash in a name becomes the fullwidth solidus, so no id holds an ASCII slash and a
    // path-like name stays plain text that is still usable.
    QTest::addRow("slash becomes fullwidth") << "Sci/Fi" << QString::fromUtf8("Sci／Fi") << true;
    QTest::addRow("path-like name") << "../ads/x" << QString::fromUtf8("..／ads／x") << true;
    // Unusable ids: empty after trimming, '.' and '..', a built-in id and '__hs__'; a leading
    // double underscore alone does not make an id unusable.
    QTest::addRow("blank") << "   " << "" << false;
    QTest::addRow("dot") << "." << "." << false;
    QTest::addRow("dot dot") << " .. " << ".." << false;
    QTest::addRow("built-in id") << "__newest_movies" << "__newest_movies" << false;
    QTest::addRow("id the database keeps for itself") << "__hs__" << "__hs__" << false;
    QTest::addRow("underscores only at one end") << "__Drama" << "__Drama" << true;
    QTest::addRow("case kept") << "Myanmar" << "Myanmar" << true;
    QTest::addRow("Myanmar script") << QString::fromUtf8("ဇာတ်လမ်း") << QString::fromUtf8("ဇာတ်လမ်း") << true;
  }
  void idsFromNames() {
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(bool, usable);
    QCOMPARE(homeSectionIdForName(name), id);
    // Usability is judged on the derived id, not on the raw name.
    QCOMPARE(isUsableNewHomeSectionId(homeSectionIdForName(name)), usable);
  }
};

// Supplies main without creating a GUI application object.
QTEST_GUILESS_MAIN(TestHomeSectionCollection)
#include "tst_homesectioncollection.moc"
