// Post-link parsing, canonical links and the playable-source rules.

#include <QtTest/QtTest>

#include "media/telegramlinks.h"
#include "telegramsettings.h"

using namespace velmora;

class TestTelegramLinks : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { testing::useDefaultTelegramSettings(); }

  void parsesPostLinks_data();
  void parsesPostLinks();
  void refusesNonPostLinks_data();
  void refusesNonPostLinks();
  void canonicalFormOfOtherTextsIsTrimmedText_data();
  void canonicalFormOfOtherTextsIsTrimmedText();
  void validatesMediaSources_data();
  void validatesMediaSources();
  void completeWebUrls_data();
  void completeWebUrls();
  void normalizesBaseUrls_data();
  void normalizesBaseUrls();
  void hostsComeFromTheSettings();
};

void TestTelegramLinks::parsesPostLinks_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("chat");
  QTest::addColumn<qint64>("messageId");
  QTest::addColumn<QString>("canonical");

  const QString news15 = QStringLiteral("https://t.me/news/15");
  QTest::addRow("bare @channel/post with blanks") << "  @news/15 \t" << "news" << qint64(15) << news15;
  QTest::addRow("bare channel/post") << "news/15" << "news" << qint64(15) << news15;
  QTest::addRow("bare topic form drops the topic") << "news/15/3" << "news" << qint64(3) << "https://t.me/news/3";
  QTest::addRow("bare with query") << "@news/15?single" << "news" << qint64(15) << news15;
  QTest::addRow("bare private c/ form") << "c/42/7" << "-10042" << qint64(7) << "https://t.me/c/42/7";
  QTest::addRow("full link") << "https://t.me/news/15" << "news" << qint64(15) << news15;
  QTest::addRow("second host") << "https://telegram.me/news/15" << "news" << qint64(15) << news15;
  QTest::addRow("third host") << "https://telegram.dog/news/15" << "news" << qint64(15) << news15;
  QTest::addRow("host and scheme in capitals, name keeps its case")
      << "HTTPS://T.ME/News/15" << "News" << qint64(15) << "https://t.me/News/15";
  QTest::addRow("http scheme") << "http://t.me/news/15" << "news" << qint64(15) << news15;
  QTest::addRow("port") << "https://t.me:8443/news/15" << "news" << qint64(15) << news15;
  QTest::addRow("query ?single") << "https://t.me/news/15?single" << "news" << qint64(15) << news15;
  QTest::addRow("fragment") << "https://t.me/news/15#comments" << "news" << qint64(15) << news15;
  QTest::addRow("host without scheme") << "t.me/news/15" << "news" << qint64(15) << news15;
  QTest::addRow("other host without scheme, any case") << "Telegram.DOG/news/15" << "news" << qint64(15) << news15;
  QTest::addRow("s/ preview segment") << "https://t.me/s/news/15" << "news" << qint64(15) << news15;
  QTest::addRow("public forum topic") << "https://t.me/news/7/15" << "news" << qint64(15) << news15;
  QTest::addRow("empty segments are dropped") << "https://t.me//news//15/" << "news" << qint64(15) << news15;
  QTest::addRow("percent-encoded host is decoded") << "https://t%2Eme/news/15" << "news" << qint64(15) << news15;
  QTest::addRow("percent-encoded name is decoded") << "https://t.me/%6Eews/15" << "news" << qint64(15) << news15;
  QTest::addRow("underscores and digits after the first letter")
      << "https://t.me/a_1B/2" << "a_1B" << qint64(2) << "https://t.me/a_1B/2";
  QTest::addRow("leading zeros of the post number")
      << "https://t.me/news/0015" << "news" << qint64(15) << news15;
  QTest::addRow("signed post number reads") << "https://t.me/news/+15" << "news" << qint64(15) << news15;
  QTest::addRow("largest post number")
      << "https://t.me/news/9223372036854775807" << "news" << qint64(9223372036854775807LL)
      << "https://t.me/news/9223372036854775807";
  QTest::addRow("private channel, leading zeros vanish")
      << "https://telegram.me/c/0042/7" << "-10042" << qint64(7) << "https://t.me/c/42/7";
  QTest::addRow("private channel on third host")
      << "https://telegram.dog/c/0042/7" << "-10042" << qint64(7) << "https://t.me/c/42/7";
  QTest::addRow("private forum topic") << "https://t.me/c/42/7/9" << "-10042" << qint64(9) << "https://t.me/c/42/9";
}

void TestTelegramLinks::parsesPostLinks() {
  QFETCH(QString, text);
  QFETCH(QString, chat);
  QFETCH(qint64, messageId);
  QFETCH(QString, canonical);

  const std::optional<TelegramPostLink> link = parseTelegramPostLink(text);
  QVERIFY(link.has_value());
  QCOMPARE(link->chat, chat);
  QCOMPARE(link->messageId, messageId);
  QVERIFY(isTelegramPostLink(text));
  QCOMPARE(canonicalTelegramLink(text), canonical);
  QCOMPARE(canonicalTelegramLink(*link), canonical);
  // The canonical form is itself a post link naming the same post.
  QCOMPARE(parseTelegramPostLink(canonical), link);
  QCOMPARE(validateMediaSource(text), std::nullopt);
}

void TestTelegramLinks::refusesNonPostLinks_data() {
  QTest::addColumn<QString>("text");

  QTest::addRow("empty") << "";
  QTest::addRow("blanks") << "  \t ";
  QTest::addRow("plain word") << "news";
  QTest::addRow("bare @channel without post") << "@news";
  QTest::addRow("bare post number 0") << "news/0";
  QTest::addRow("bare topic 0") << "news/15/0";
  QTest::addRow("bare post 0 after topic") << "news/0/15";
  QTest::addRow("bare with four numbers") << "news/1/2/3";
  QTest::addRow("topic that does not read") << "https://t.me/news/x/15";
  QTest::addRow("post that does not read") << "https://t.me/news/15x";
  QTest::addRow("public form with four segments") << "https://t.me/news/1/2/3";
  QTest::addRow("channel only") << "https://t.me/news";
  QTest::addRow("host only") << "https://t.me/";
  QTest::addRow("s/ with post only") << "https://t.me/s/15";
  QTest::addRow("name starting with a digit") << "https://t.me/1news/15";
  QTest::addRow("name starting with an underscore") << "https://t.me/_news/15";
  QTest::addRow("name with a dash") << "https://t.me/my-news/15";
  QTest::addRow("private topic that does not read, no public fallback") << "https://t.me/c/42/x/9";
  QTest::addRow("private channel 0") << "https://t.me/c/0/7";
  QTest::addRow("private post 0") << "https://t.me/c/42/0";
  QTest::addRow("private topic 0") << "https://t.me/c/42/0/9";
  QTest::addRow("two segments with c is public form, c reserved") << "https://t.me/c/42";
  QTest::addRow("capital C is public form, reserved") << "https://t.me/C/42/7";
  QTest::addRow("five segments after c") << "https://t.me/c/42/7/9/1";
  QTest::addRow("joinchat") << "https://t.me/joinchat/abc";
  QTest::addRow("joinchat with a number") << "https://t.me/joinchat/5";
  QTest::addRow("share") << "https://t.me/share/5";
  QTest::addRow("proxy in mixed case") << "https://t.me/Proxy/5";
  QTest::addRow("addstickers") << "https://t.me/addstickers/9";
  QTest::addRow("addemoji") << "https://t.me/addemoji/9";
  QTest::addRow("socks") << "https://t.me/socks/9";
  QTest::addRow("invitation link") << "https://t.me/+AbCdEf123";
  QTest::addRow("user-info before the host") << "https://someone@t.me/news/15";
  QTest::addRow("www. in front of a post-link host") << "https://www.t.me/news/15";
  QTest::addRow("main domain") << "https://telegram.org/news/15";
  QTest::addRow("other host") << "https://example.com/news/15";
  QTest::addRow("host that merely ends like a post-link host") << "https://faket.me/news/15";
  QTest::addRow("messaging deep link") << "tg://resolve?domain=news&post=15";
  QTest::addRow("ftp scheme") << "ftp://t.me/news/15";
  QTest::addRow("post number beyond 64 bits") << "https://t.me/news/9223372036854775808";
  QTest::addRow("channel number beyond 64 bits") << "https://t.me/c/9223372036854775808/5";
  QTest::addRow("bracket never closed") << "https://[t.me/news/15";
}

void TestTelegramLinks::refusesNonPostLinks() {
  QFETCH(QString, text);
  QCOMPARE(parseTelegramPostLink(text), std::nullopt);
  QVERIFY(!isTelegramPostLink(text));
  QCOMPARE(canonicalTelegramLink(text), text.trimmed());
}

void TestTelegramLinks::canonicalFormOfOtherTextsIsTrimmedText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  QTest::addRow("direct address keeps case and trailing slash")
      << "  https://CDN.example.com/Video.MP4/ \n" << "https://CDN.example.com/Video.MP4/";
  QTest::addRow("inner blanks stay") << " plain  text " << "plain  text";
  QTest::addRow("blanks only") << " \t " << "";
}

void TestTelegramLinks::canonicalFormOfOtherTextsIsTrimmedText() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  QCOMPARE(canonicalTelegramLink(text), expected);
}

void TestTelegramLinks::validatesMediaSources_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("acceptable");

  QTest::addRow("empty") << "" << true;
  QTest::addRow("blanks") << "   " << true;
  QTest::addRow("post link") << "https://t.me/news/15" << true;
  QTest::addRow("bare post link") << "@news/15" << true;
  QTest::addRow("https address") << "https://cdn.example.com/v/ep1.mp4" << true;
  QTest::addRow("http address with port, query and fragment")
      << " http://10.0.0.5:8080/v.mp4?token=a%20b#t=10 " << true;
  QTest::addRow("host alone") << "https://cdn.example.com" << true;
  QTest::addRow("host that ends like the main domain without a dot") << "https://nottelegram.org/v.mp4" << true;
  QTest::addRow("space inside") << "https://cdn.example.com/my video.mp4" << false;
  QTest::addRow("tab inside") << "https://cdn.example.com/a\tb.mp4" << false;
  QTest::addRow("no-break space inside") << QString::fromUtf8("https://cdn.example.com/a\u00a0b.mp4") << false;
  QTest::addRow("no host") << "https:///v.mp4" << false;
  QTest::addRow("scheme only") << "https://" << false;
  QTest::addRow("user-info") << "https://user:secret@cdn.example.com/v.mp4" << false;
  QTest::addRow("no scheme") << "cdn.example.com/v.mp4" << false;
  QTest::addRow("plain text") << "episode one" << false;
  QTest::addRow("ftp") << "ftp://cdn.example.com/v.mp4" << false;
  QTest::addRow("messaging deep link") << "tg://resolve?domain=news" << false;
  QTest::addRow("channel page") << "https://t.me/news" << false;
  QTest::addRow("invitation") << "https://t.me/joinchat/AbCdEf" << false;
  QTest::addRow("plus invitation on second host") << "https://telegram.me/+AbCdEf" << false;
  QTest::addRow("post-link host with www.") << "https://www.t.me/news/15" << false;
  QTest::addRow("third host page") << "https://telegram.dog/" << false;
  QTest::addRow("main domain") << "https://telegram.org/blog" << false;
  QTest::addRow("main domain with www. in capitals") << "https://WWW.Telegram.ORG/" << false;
  QTest::addRow("subdomain of the main domain") << "https://core.telegram.org/api" << false;
  QTest::addRow("percent-encoded main domain") << "https://telegram%2Eorg/v.mp4" << false;
  QTest::addRow("post-link host with the root dot") << "https://t.me./news" << false;
  QTest::addRow("main domain with the root dot") << "https://telegram.org./v.mp4" << false;
  QTest::addRow("deep subdomain of the main domain") << "https://cdn4.files.telegram.org/v.mp4" << false;
  // Browsers map these dots and forms to the ASCII host before they connect.
  QTest::addRow("ideographic full stop in the main domain") << QString::fromUtf8("https://telegram\u3002org/v.mp4")
                                                             << false;
  QTest::addRow("full-width full stop in the post-link host") << QString::fromUtf8("https://t\uFF0Eme/news") << false;
  QTest::addRow("half-width ideographic full stop") << QString::fromUtf8("https://cdn\uFF61telegram.org/v.mp4")
                                                    << false;
  QTest::addRow("full-width letters and capitals") << QString::fromUtf8("https://\uFF34\uFF0E\uFF2D\uFF25/news") << false;
  QTest::addRow("full-width dot elsewhere is just a host") << QString::fromUtf8("https://cdn\uFF0Eexample.com/v.mp4")
                                                           << true;
}

void TestTelegramLinks::validatesMediaSources() {
  QFETCH(QString, text);
  QFETCH(bool, acceptable);
  const std::optional<QString> error = validateMediaSource(text);
  if (acceptable) {
    QCOMPARE(error, std::nullopt);
  } else {
    QCOMPARE(error, std::optional<QString>(QStringLiteral(
                        "Use a Telegram message/post link or a complete http:// or https:// media URL. Channel "
                        "invitations and plain text are not playable sources.")));
  }
}

void TestTelegramLinks::completeWebUrls_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("complete");
  QTest::addRow("https") << "https://example.com" << true;
  QTest::addRow("http with blanks around, port, path, query, fragment") << "  http://a.b:81/x?y#z " << true;
  QTest::addRow("scheme in capitals") << "HTTPS://EXAMPLE.COM/" << true;
  QTest::addRow("IPv6 literal") << "http://[::1]:8787/health" << true;
  QTest::addRow("no host") << "https:///path" << false;
  QTest::addRow("user-info") << "https://u@example.com" << false;
  QTest::addRow("other scheme") << "mailto:someone@example.com" << false;
  QTest::addRow("no scheme") << "example.com" << false;
  QTest::addRow("malformed") << "http://[::1/health" << false;
  QTest::addRow("empty") << "" << false;
}

void TestTelegramLinks::completeWebUrls() {
  QFETCH(QString, text);
  QFETCH(bool, complete);
  QCOMPARE(isCompleteWebUrl(text), complete);
}

void TestTelegramLinks::normalizesBaseUrls_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  QTest::addRow("several trailing slashes") << "https://ingest.example.com/api///" << "https://ingest.example.com/api";
  QTest::addRow("blanks and one slash") << "  http://127.0.0.1:8787/ " << "http://127.0.0.1:8787";
  QTest::addRow("slash alone") << "/" << "";
  QTest::addRow("inner double slashes stay") << "https://x.example//a//b//" << "https://x.example//a//b";
  QTest::addRow("case and query stay") << "HTTP://X.Example/Path?q=1/" << "HTTP://X.Example/Path?q=1";
  QTest::addRow("nothing to remove") << "https://x.example/api" << "https://x.example/api";
}

void TestTelegramLinks::normalizesBaseUrls() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  QCOMPARE(normalizeBaseUrl(text), expected);
}

void TestTelegramLinks::hostsComeFromTheSettings() {
  Settings replacement = settings();
  const Settings saved = replacement;
  replacement.telegramPostLinkHosts = {QStringLiteral("posts.example"), QStringLiteral("t.me"),
                                       QStringLiteral("mirror.example")};
  replacement.telegramServiceDomain = QStringLiteral("messenger.example");
  overrideSettings(replacement);

  QCOMPARE(canonicalTelegramLink(QStringLiteral("https://t.me/news/5")), QStringLiteral("https://posts.example/news/5"));
  QCOMPARE(canonicalTelegramLink(QStringLiteral("@news/5")), QStringLiteral("https://posts.example/news/5"));
  QCOMPARE(canonicalTelegramLink(QStringLiteral("MIRROR.example/c/9/5")), QStringLiteral("https://posts.example/c/9/5"));
  QVERIFY(!isTelegramPostLink(QStringLiteral("https://telegram.me/news/5")));
  QVERIFY(validateMediaSource(QStringLiteral("https://api.messenger.example/v.mp4")).has_value());
  QCOMPARE(validateMediaSource(QStringLiteral("https://telegram.org/v.mp4")), std::nullopt);

  overrideSettings(saved);
}

QTEST_GUILESS_MAIN(TestTelegramLinks)
#include "tst_telegramlinks.moc"
