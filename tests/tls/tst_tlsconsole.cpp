// The real console on the production path: the application library as the
// engine runs it, the public services' names over TLS through the local
// stack's front, the emulator variables unset (or, in the second run, set
// empty). The seeded administrator signs in through the sign-in screen, opens
// the Users section, and its accounts are listed from snapshot streams on the
// Listen channel: the client never falls back to polling and no REST query
// for them goes out. Nothing at all is sent in plain HTTP (the front's
// plain-HTTP ports, the compiled-in emulator and stand-in ports among them,
// log every request).

#include <memory>

#include <QtCore/QDir>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include "admin/screens/userlinelabel.h"
#include "apptesting.h"
#include "core/seededpasswords.h"
#include "tlsfront.h"

using namespace velmora::apptest;

namespace {

constexpr int kSettleMs = 30000;

QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  g_messages.append(QString::fromLatin1(context.category ? context.category : "") + u' ' + text);
  if (g_previous) g_previous(type, context, text);
}

QLineEdit* visibleField(const QWidget* view, const QString& name) {
  auto* field = view ? view->findChild<QLineEdit*>(name) : nullptr;
  return field && field->isVisible() ? field : nullptr;
}

// The "More" button of the section tile titled `title`.
QAbstractButton* sectionTileButton(const QWidget* view, const QString& title) {
  if (!view) return nullptr;
  for (QLabel* label : view->findChildren<QLabel*>(QStringLiteral("sectionTileTitle"))) {
    if (label->isVisible() && label->text() == title && label->parentWidget())
      return label->parentWidget()->findChild<QAbstractButton*>(QStringLiteral("sectionTileMore"));
  }
  return nullptr;
}

// The names on the Users section's account cards (drawn, not labels: read
// through the line's inline text()).
QStringList accountNames(const QWidget* view) {
  QStringList names;
  if (!view) return names;
  for (QWidget* line : view->findChildren<QWidget*>(QStringLiteral("accountName")))
    names.append(static_cast<velmora::UserLineLabel*>(line)->text());
  return names;
}

}  // namespace

class TlsConsoleTest final : public QObject {
  Q_OBJECT

  tlstest::FrontLog m_plain{QStringLiteral("plain")};
  tlstest::FrontLog m_access{QStringLiteral("access")};

private Q_SLOTS:
  void initTestCase() {
    g_previous = qInstallMessageHandler(recordMessage);
    for (const QString& name : tlstest::kPublicNames) QCOMPARE(tlstest::nonLoopbackAnswer(name), QString());
    QVERIFY2(!velmora::testing::seededPassword(QStringLiteral("admin")).isEmpty(), "start the stack first");
  }

  void signedInConsoleListsUsersOverListen() {
    const QString password = velmora::testing::seededPassword(QStringLiteral("admin"));
    auto app = std::make_unique<RunningApp>(allPlugins());
    QVERIFY(app->created());
    QTRY_VERIFY_WITH_TIMEOUT(shownInView(app->view(), QStringLiteral("Admin sign in")), kSettleMs);
    QLineEdit* email = visibleField(app->view(), QStringLiteral("admin-email"));
    QLineEdit* passwordField = visibleField(app->view(), QStringLiteral("admin-password"));
    QVERIFY(email && passwordField);
    QTest::keyClicks(email, QStringLiteral("admin@velmora.test"));
    QTest::keyClicks(passwordField, password);
    QAbstractButton* signIn = visibleButton(app->view(), QStringLiteral("Sign in"));
    QVERIFY(signIn && signIn->isEnabled());
    QTest::mouseClick(signIn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sectionTileButton(app->view(), QStringLiteral("Users")), kSettleMs);

    QTest::mouseClick(sectionTileButton(app->view(), QStringLiteral("Users")), Qt::LeftButton);
    const auto shot = qScopeGuard([&app] {
      if (app) saveRendering(app->view(), QStringLiteral("tlsconsole-users"));
    });
    // The seeded end-user accounts, the Burmese name included.
    QTRY_VERIFY_WITH_TIMEOUT(accountNames(app->view()).contains(QStringLiteral("Aung Aung")), kSettleMs);
    QTRY_VERIFY_WITH_TIMEOUT(accountNames(app->view()).contains(QStringLiteral("မောင်မောင်")), kSettleMs);

    // The sign-in and the console's requests went to the public names over
    // TLS and HTTP/2.
    QTRY_VERIFY(!m_access.matching(QStringLiteral(
                                       "identitytoolkit\\.googleapis\\.com \"POST /v1/accounts:signInWithPassword "
                                       "HTTP/2\\.0\" 200 TLSv1\\.[23]$"))
                     .isEmpty());
    const QStringList fallbacks = g_messages.filter(QStringLiteral("poll over REST"));
    QVERIFY2(fallbacks.isEmpty(), qPrintable(fallbacks.join(u'\n')));
    app.reset();
    // The section's streams rode on the Listen channel: no REST read of the
    // database went out, so the accounts listed came by Listen.
    const QStringList queries = m_access.matching(
        QStringLiteral("firestore\\.googleapis\\.com \"(GET /v1/|POST /v1/.*:(runQuery|batchGet|listen))"));
    QVERIFY2(queries.isEmpty(), qPrintable(queries.join(u'\n')));
  }

  void cleanupTestCase() {
    qInstallMessageHandler(g_previous);
    const QStringList plain = m_plain.linesSinceMark();
    QVERIFY2(plain.isEmpty(), qPrintable(QStringLiteral("sent in plain HTTP:\n") + plain.join(u'\n')));
  }
};

QTEST_MAIN(TlsConsoleTest)
#include "tst_tlsconsole.moc"
