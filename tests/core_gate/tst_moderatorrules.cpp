// The database rules of the local stack, against the Firestore emulator with
// the ID tokens of real accounts: a moderator writes only media items it
// created and reads the home sections; an administrator writes everything.

#include <QtCore/QEventLoop>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QtTest>

#include "emulatoradmin.h"

using gatetest::Account;

namespace {

struct Reply {
  // Stays 0 when the reply carries no HTTP status, for example after a timeout or a connection
  // failure. Any allowed or refused check then fails instead of passing.
  int status = 0;
  QByteArray body;
};

Reply send(const QByteArray& method, const QString& url, const QString& token, const QByteArray& body = {}) {
  // Created once, on the first call, after the application object exists, and shared by every
  // request in the run.
  static QNetworkAccessManager manager;
  QNetworkRequest request{QUrl(url)};
  // The token is optional. An empty one sends the request without an Authorization header, as the
  // sign-in call in idTokenOf does.
  if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  // Only requests with a body get a JSON content type, so GET and DELETE go out without one.
  if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // The 15-second timer bounds the wait. If the emulator does not answer, the loop still ends, and
  // the status read below is 0.
  QTimer::singleShot(15000, &loop, &QEventLoop::quit);
  loop.exec();
  Reply result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
  reply->deleteLater();
  return result;
}

QString idTokenOf(const Account& account) {
  const QString url = QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=any")
                          .arg(gatetest::authEmulatorHost());
  const QJsonObject body{{"email", account.email}, {"password", account.password}, {"returnSecureToken", true}};
  const Reply reply = send("POST", url, {}, QJsonDocument(body).toJson(QJsonDocument::Compact));
  // Any failure yields an empty string: a missing idToken, a non-JSON body or a timeout.
  // initTestCase checks for that before running the rows.
  return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("idToken")).toString();
}

QString documentUrl(const QString& path) {
  // Paths are relative to the documents root of the default database, for example
  // "media/mine-<tag>" or "genre_sections".
  return QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/%3")
      .arg(gatetest::firestoreEmulatorHost(), gatetest::projectId(), path);
}

QByteArray mediaFields(const QString& createdByUid) {
  // Firestore's REST body gives each field as an object naming its type. createdByUid is the field
  // the moderator rows vary to test creator checks.
  return QStringLiteral(R"({"fields":{"title":{"stringValue":"Rules"},"createdByUid":{"stringValue":"%1"}}})")
      .arg(createdByUid)
      .toUtf8();
}

// A body without createdByUid, used for media written without a creator and for collections that
// have no creator field.
const QByteArray kPlainFields = R"({"fields":{"title":{"stringValue":"Rules"}}})";

}  // namespace

class ModeratorRulesTest final : public QObject {
  Q_OBJECT

  Account m_moderator;
  Account m_admin;
  QString m_moderatorToken;
  QString m_adminToken;
  // The first 12 hex digits of a new UUID, appended to document IDs so that repeated runs against
  // the same emulator do not reuse each other's documents.
  QString m_tag;

private Q_SLOTS:
  void initTestCase() {
    // QFAIL in initTestCase stops the whole class, so no row runs against a stack that does not
    // answer.
    if (!gatetest::stackAnswers()) QFAIL("The local stack does not answer; start it with devstack/stack.sh start.");
    m_tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    m_moderator = gatetest::createAccount(QStringLiteral("rules-mod"));
    // The role fields are passed as raw JSON values: true as a boolean and "moderator" as a quoted
    // string.
    gatetest::writeStaffRole(m_moderator.uid, "true", "\"moderator\"");
    m_admin = gatetest::createAccount(QStringLiteral("rules-admin"));
    gatetest::setCustomClaims(m_admin.uid, "{\"admin\":true}");
    // Tokens are fetched only after setCustomClaims, so the administrator's ID token already
    // carries the admin claim.
    m_moderatorToken = idTokenOf(m_moderator);
    m_adminToken = idTokenOf(m_admin);
    QVERIFY(!m_moderatorToken.isEmpty());
    QVERIFY(!m_adminToken.isEmpty());
    // An item another account created, for the refused updates.
    QCOMPARE(send("PATCH", documentUrl("media/theirs-" + m_tag), m_adminToken, mediaFields(m_admin.uid)).status, 200);
  }

  void access_data() {
    // Any value other than "moderator" is treated as the administrator in access().
    QTest::addColumn<QString>("who");  // "moderator" or "administrator"
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");  // "%1" is this run's tag
    QTest::addColumn<QString>("fields");  // "own", "other", "plain" or empty: no body
    QTest::addColumn<bool>("allowed");

    // Rows run in order and share documents. The first PATCH creates mine-<tag>, so the second one
    // is an update of an existing item.
    QTest::addRow("moderator creates a media item as its creator")
        << "moderator" << QByteArray("PATCH") << "media/mine-%1" << "own" << true;
    QTest::addRow("moderator updates its own media item")
        << "moderator" << QByteArray("PATCH") << "media/mine-%1" << "own" << true;
    QTest::addRow("moderator creates a media item in another's name")
        << "moderator" << QByteArray("PATCH") << "media/forged-%1" << "other" << false;
    QTest::addRow("moderator creates a media item without a creator")
        << "moderator" << QByteArray("PATCH") << "media/anon-%1" << "plain" << false;
    // The body names the moderator as creator, yet the row expects refusal, because the stored
    // document was created by the administrator in initTestCase.
    QTest::addRow("moderator updates another's media item")
        << "moderator" << QByteArray("PATCH") << "media/theirs-%1" << "own" << false;
    // This refused delete leaves mine-<tag> in place.
    QTest::addRow("moderator deletes its own media item")
        << "moderator" << QByteArray("DELETE") << "media/mine-%1" << "" << false;
    QTest::addRow("moderator reads a media item") << "moderator" << QByteArray("GET") << "media/theirs-%1" << "" << true;
    QTest::addRow("moderator reads the home sections")
        << "moderator" << QByteArray("GET") << "genre_sections" << "" << true;
    QTest::addRow("moderator writes a home section")
        << "moderator" << QByteArray("PATCH") << "genre_sections/rules-%1" << "plain" << false;
    QTest::addRow("moderator reads the ads") << "moderator" << QByteArray("GET") << "ads" << "" << false;
    QTest::addRow("moderator writes an ad") << "moderator" << QByteArray("PATCH") << "ads/rules-%1" << "plain" << false;
    QTest::addRow("moderator writes a notification")
        << "moderator" << QByteArray("PATCH") << "notifications/rules-%1" << "plain" << false;
    QTest::addRow("moderator writes its own staff role")
        << "moderator" << QByteArray("PATCH") << "staff_roles/%2" << "plain" << false;
    QTest::addRow("moderator reads the app settings")
        << "moderator" << QByteArray("GET") << "app_settings/telegram" << "" << false;
    QTest::addRow("administrator updates another's media item")
        << "administrator" << QByteArray("PATCH") << "media/theirs-%1" << "plain" << true;
    QTest::addRow("administrator writes an ad")
        << "administrator" << QByteArray("PATCH") << "ads/rules-%1" << "plain" << true;
    QTest::addRow("administrator writes a home section")
        << "administrator" << QByteArray("PATCH") << "genre_sections/rules-%1" << "plain" << true;
    // This delete must stay last: the earlier rows that read or update theirs-<tag> need the
    // document to exist.
    QTest::addRow("administrator deletes a media item")
        << "administrator" << QByteArray("DELETE") << "media/theirs-%1" << "" << true;
  }

  void access() {
    QFETCH(QString, who);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, fields);
    QFETCH(bool, allowed);
    // Only the exact text "moderator" selects the moderator's token and uid.
    const bool moderator = who == u"moderator";
    const QString uid = moderator ? m_moderator.uid : m_admin.uid;
    // When fields is empty the body stays empty, so send() adds no content type.
    QByteArray body;
    if (fields == u"own") body = mediaFields(uid);
    if (fields == u"other") body = mediaFields(m_admin.uid);
    if (fields == u"plain") body = kPlainFields;
    const Reply reply = send(method, documentUrl(path.arg(m_tag, uid)), moderator ? m_moderatorToken : m_adminToken, body);
    if (allowed) {
      // On failure, the status and the emulator's response body are printed. A status of 0 means
      // no reply arrived within the timeout.
      QVERIFY2(reply.status == 200, qPrintable(QString::number(reply.status) + " " + QString::fromUtf8(reply.body)));
    } else {
      QVERIFY2(reply.status == 403, qPrintable(QString::number(reply.status) + " " + QString::fromUtf8(reply.body)));
    }
  }
};

QTEST_GUILESS_MAIN(ModeratorRulesTest)
#include "tst_moderatorrules.moc"
