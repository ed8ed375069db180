// The tolerant URI reference parser: what it refuses, what it tolerates and
// how it splits a reference into its parts.

#include <QtTest/QtTest>

#include "uri.h"

using namespace velmora;

namespace {
const QString kNone = QStringLiteral("<none>");
// Present text, including empty text, passes through unchanged, and only std::nullopt becomes
// kNone, so QCOMPARE can check optional parts against a plain QString column.
QString orNone(const std::optional<QString>& text) { return text ? *text : kNone; }
}  // namespace

// Data-driven checks of tryParseUri: parses compares every part of an accepted reference, refuses
// expects std::nullopt, and pathSegments checks the decoded segments.
class UriTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The port column is qint64 so that a port such as 70000 fits, and -1 matches the value_or(-1)
  // in parses for a reference with no port.
  void parses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("userInfo");
    QTest::addColumn<QString>("host");
    QTest::addColumn<qint64>("port");  // -1: none
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("fragment");
    // Empty text is accepted rather than refused: every part comes back empty, and the query and
    // fragment are absent.
    QTest::addRow("empty text: empty relative reference") << QString() << "" << "" << "" << qint64(-1) << "" << kNone
                                                          << kNone;
    QTest::addRow("post link") << "https://t.me/news/15" << "https" << "" << "t.me" << qint64(-1) << "/news/15"
                               << kNone << kNone;
    // Scheme and host keep their case as written, so no normalisation happens during parsing.
    QTest::addRow("every part, case kept") << "HTTP://User:Pw@Example.COM:8080/a/b?x=1&y#frag" << "HTTP" << "User:Pw"
                                           << "Example.COM" << qint64(8080) << "/a/b" << "x=1&y" << "frag";
    // Without a leading "scheme:", "t.me" is not taken as a host, and the whole text becomes the
    // path.
    QTest::addRow("no scheme: a path") << "t.me/news/15" << "" << "" << "" << qint64(-1) << "t.me/news/15" << kNone
                                       << kNone;
    QTest::addRow("network-path reference") << "//host/path" << "" << "" << "host" << qint64(-1) << "/path" << kNone
                                            << kNone;
    QTest::addRow("query only") << "?q" << "" << "" << "" << qint64(-1) << "" << "q" << kNone;
    QTest::addRow("empty query is still a query") << "http://x/?" << "http" << "" << "x" << qint64(-1) << "/" << ""
                                                  << kNone;
    QTest::addRow("fragment only") << "#f" << "" << "" << "" << qint64(-1) << "" << kNone << "f";
    // Everything after '#' is fragment, so a later '?' does not start a query.
    QTest::addRow("question mark inside the fragment") << "a#b?c" << "" << "" << "" << qint64(-1) << "a" << kNone
                                                       << "b?c";
    // The brackets are stripped from the host, and the port is read after the closing ']'.
    QTest::addRow("IPv6 literal with port") << "http://[::1]:80/x" << "http" << "" << "::1" << qint64(80) << "/x"
                                            << kNone << kNone;
    QTest::addRow("IPv6 with IPv4 tail") << "http://[::ffff:192.0.2.1]/" << "http" << "" << "::ffff:192.0.2.1"
                                         << qint64(-1) << "/" << kNone << kNone;
    QTest::addRow("IPv6 full form") << "http://[2001:db8:0:0:1:0:0:1]" << "http" << "" << "2001:db8:0:0:1:0:0:1"
                                    << qint64(-1) << "" << kNone << kNone;
    // The zone is kept in its "%25" form; the last row of refuses shows that a bare '%' before the
    // zone is refused.
    QTest::addRow("IPv6 zone") << "http://[fe80::1%25eth0]/" << "http" << "" << "fe80::1%25eth0" << qint64(-1) << "/"
                               << kNone << kNone;
    QTest::addRow("IPvFuture") << "http://[v1.fe80::a+en1]/" << "http" << "" << "v1.fe80::a+en1" << qint64(-1) << "/"
                               << kNone << kNone;
    // A colon with nothing after it gives no port and is not refused.
    QTest::addRow("empty port") << "http://host:/" << "http" << "" << "host" << qint64(-1) << "/" << kNone << kNone;
    // The port is not checked against 65535; only a value beyond 64 bits is refused, as the
    // refuses table shows.
    QTest::addRow("port beyond 16 bits kept") << "http://host:70000" << "http" << "" << "host" << qint64(70000) << ""
                                              << kNone << kNone;
    QTest::addRow("mailto: no authority") << "mailto:user@example.com" << "mailto" << "" << "" << qint64(-1)
                                          << "user@example.com" << kNone << kNone;
    // The text after "//" is the host even for a custom scheme, so "resolve" lands in host and the
    // path stays empty.
    QTest::addRow("deep link") << "tg://resolve?domain=news" << "tg" << "" << "resolve" << qint64(-1) << "" << "domain=news"
                               << kNone;
    // Host names and paths are not validated, which is unlike bracketed literals: blanks, bad
    // escapes and non-ASCII all pass through unchanged.
    QTest::addRow("blanks tolerated in host and path") << "http://exa mple.com/a b" << "http" << "" << "exa mple.com"
                                                       << qint64(-1) << "/a b" << kNone << kNone;
    QTest::addRow("bad escape tolerated") << "https://example.com/%zz" << "https" << "" << "example.com" << qint64(-1)
                                          << "/%zz" << kNone << kNone;
    QTest::addRow("non-ASCII tolerated") << "https://bücher.de/ü" << "https" << "" << "bücher.de" << qint64(-1) << "/ü"
                                         << kNone << kNone;
    QTest::addRow("empty authority") << "https:///path" << "https" << "" << "" << qint64(-1) << "/path" << kNone
                                     << kNone;
    QTest::addRow("scheme without authority") << "https:path" << "https" << "" << "" << qint64(-1) << "path" << kNone
                                              << kNone;
    // A colon is only read as ending a scheme before any '/', so "./a:b" stays a relative path.
    QTest::addRow("colon after the first slash") << "./a:b" << "" << "" << "" << qint64(-1) << "./a:b" << kNone << kNone;
    // User info is split off at '@' even when the host after it is empty.
    QTest::addRow("user info, empty host") << "http://user@/" << "http" << "user" << "" << qint64(-1) << "/" << kNone
                                           << kNone;
    // After the authority ends at '/', an '@' belongs to the path and is not read as a user info
    // separator.
    QTest::addRow("at sign in the path") << "http://host/@me" << "http" << "" << "host" << qint64(-1) << "/@me" << kNone
                                         << kNone;
  }
  void parses() {
    QFETCH(QString, text);
    QFETCH(QString, scheme);
    QFETCH(QString, userInfo);
    QFETCH(QString, host);
    QFETCH(qint64, port);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QString, fragment);
    const std::optional<UriReference> uri = tryParseUri(text);
    QVERIFY(uri);
    QCOMPARE(uri->scheme, scheme);
    QCOMPARE(uri->userInfo, userInfo);
    QCOMPARE(uri->host, host);
    // An absent port compares as -1, the table's convention for no port.
    QCOMPARE(uri->port.value_or(-1), port);
    QCOMPARE(uri->path, path);
    QCOMPARE(orNone(uri->query), query);
    QCOMPARE(orNone(uri->fragment), fragment);
  }

  void refuses_data() {
    QTest::addColumn<QString>("text");
    // A bracketed literal must close inside the authority; a ']' that first appears in the path
    // does not close it.
    QTest::addRow("bracket never closed") << "http://[::1/x";
    QTest::addRow("bracket never closed, no path") << "http://[::1";
    QTest::addRow("bracket closed only in the path") << "http://[abc/x]";
    // Unlike plain host names, the contents of brackets must be a valid IPv6 or IPvFuture address.
    QTest::addRow("literal that is no address") << "http://[not-ip]/";
    QTest::addRow("nine groups") << "http://[1:2:3:4:5:6:7:8:9]/";
    QTest::addRow("two double colons") << "http://[1::2::3]/";
    QTest::addRow("bad IPv4 tail") << "http://[::ffff:300.0.0.1]/";
    QTest::addRow("text after the literal") << "http://[::1]x/";
    QTest::addRow("bracket in a host name") << "http://ho]st/";
    // Only one '@' may appear in the authority.
    QTest::addRow("second at sign") << "http://a@b@c/";
    QTest::addRow("port not digits") << "http://host:abc/";
    QTest::addRow("port with sign") << "http://host:-1/";
    QTest::addRow("port beyond 64 bits") << "http://host:99999999999999999999/";
    // The scheme must be non-empty, start with a letter and contain no blanks, so even a leading
    // blank is refused although blanks are tolerated in the host and path.
    QTest::addRow("scheme starting with a digit") << "1http://x";
    QTest::addRow("empty scheme") << ":foo";
    QTest::addRow("blank in the scheme") << "a b:c";
    QTest::addRow("leading blank before the scheme") << " http://x";
    // addRow formats its name like printf, so "%%" prints as a single '%'.
    QTest::addRow("zone without %%25") << "http://[fe80::1%eth0]/";
  }
  void refuses() {
    QFETCH(QString, text);
    QVERIFY(!tryParseUri(text));
  }

  void pathSegments_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("segments");
    QTest::addRow("post link") << "https://t.me/c/0042/7" << QStringList{"c", "0042", "7"};
    // Decoding happens after splitting, so "%2F" becomes a '/' inside a segment rather than a
    // separator; for example "/a%2Fb/c%20d" gives "a/b" and "c d".
    QTest::addRow("decoded") << "/a%2Fb/c%20d" << QStringList{"a/b", "c d"};
    // An empty path gives no segments at all, while "/" gives one empty segment.
    QTest::addRow("empty path") << "https://t.me" << QStringList{};
    QTest::addRow("root") << "https://t.me/" << QStringList{""};
    // Empty segments are kept, and a relative path loses no leading segment.
    QTest::addRow("empty segments kept") << "a//b/" << QStringList{"a", "", "b", ""};
    // Escapes are decoded as UTF-8 bytes into one character, and an invalid escape is kept
    // literally.
    QTest::addRow("UTF-8 and a bad escape") << "/%E1%80%99/%zz" << QStringList{"မ", "%zz"};
    QTest::addRow("query and fragment not part of it") << "https://t.me/news/15?single#x" << QStringList{"news", "15"};
  }
  void pathSegments() {
    QFETCH(QString, text);
    QFETCH(QStringList, segments);
    const auto uri = tryParseUri(text);
    QVERIFY(uri);
    QCOMPARE(uri->pathSegments(), segments);
  }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(UriTest)
#include "tst_uri.moc"
