// The staff access rules and the role resolver's decision order, without a
// window or a network.

#include <QtTest/QtTest>

#include "staffaccess.h"

using namespace velmora;
using cloud::Value;
using Kind = ResolverDecision::Kind;

// Table-driven checks of the staff access rules: the owner shortcut, reading the admin claim, the
// role in a staff document, the no-role message, the order in which the resolver weighs its
// lookups, and when a shown protected screen is kept. The helpers below build ResolverInputs in
// layers (claims done, then the back-end profile done on top, then the staff document on top), so
// each row sets only the stage it is about. The metatype declarations let optional values and the
// resolver structs travel through QTest data columns, and each test slot reads its row with QFETCH
// and compares.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<velmora::AdminStaffRole>)
Q_DECLARE_METATYPE(velmora::ResolverInputs)
Q_DECLARE_METATYPE(velmora::ResolverDecision)
Q_DECLARE_METATYPE(velmora::ResolverDecision::Kind)

namespace {

constexpr auto admin = AdminStaffRole::administrator;
constexpr auto moderator = AdminStaffRole::moderator;
// An empty optional. It stands for "no role" in expected results and for "no protected screen
// shown yet" in keepsShownScreen rows.
const std::optional<AdminStaffRole> noRole;

// Claims lookup finished, with the admin claim as given and an e-mail set. Profile and document
// keep the ResolverInputs defaults, which the decisionOrder rows built from this helper treat as
// the back-end still running.
ResolverInputs claimsDone(bool isAdmin = false) {
  ResolverInputs in;
  in.claims = LookupState::done;
  in.claimsAdmin = isAdmin;
  in.email = QStringLiteral("mod@velmora.test");
  return in;
}

// Built on claimsDone() without the admin claim, so only the back-end profile role can admit. An
// empty role leaves the decision to the staff document.
ResolverInputs profileDone(std::optional<AdminStaffRole> role) {
  ResolverInputs in = claimsDone();
  in.profile = LookupState::done;
  in.profileRole = role;
  return in;
}

// Profile finished with no role, so the decision falls through to the staff_roles document, whose
// lookup state and role the row picks.
ResolverInputs documentIs(LookupState state, std::optional<AdminStaffRole> role = std::nullopt) {
  ResolverInputs in = profileDone(std::nullopt);
  in.document = state;
  in.documentRole = role;
  return in;
}

// Expected decision builders. followsDocument is true for decisions reached at the document stage,
// as in the documentIs() rows, and false for earlier stages.
ResolverDecision admitted(AdminStaffRole role, bool followsDocument = false) {
  ResolverDecision d{Kind::admit, role};
  d.followsDocument = followsDocument;
  return d;
}

// A refusal carries its message and no role.
ResolverDecision problem(QString message, bool followsDocument) {
  ResolverDecision d{Kind::problem, std::nullopt, std::move(message)};
  d.followsDocument = followsDocument;
  return d;
}

ResolverDecision progress(bool followsDocument = false) {
  ResolverDecision d{Kind::progress};
  d.followsDocument = followsDocument;
  return d;
}

}  // namespace

class StaffAccessTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The e-mail must be verified and match the owner setting ignoring case but not blanks. An empty
  // owner setting never matches, even with an empty e-mail.
  void ownerShortcut_data() {
    QTest::addColumn<std::optional<QString>>("email");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("expected");

    const QString owner = QStringLiteral("owner@velmora.test");
    QTest::addRow("verified, same address") << std::optional<QString>(owner) << true << owner << true;
    QTest::addRow("verified, mixed case") << std::optional<QString>(QStringLiteral("Owner@Velmora.TEST")) << true
                                          << owner << true;
    QTest::addRow("not verified") << std::optional<QString>(owner) << false << owner << false;
    QTest::addRow("owner setting empty") << std::optional<QString>(owner) << true << QString() << false;
    QTest::addRow("no e-mail") << std::optional<QString>() << true << owner << false;
    QTest::addRow("empty e-mail, empty setting") << std::optional<QString>(QString()) << true << QString() << false;
    QTest::addRow("other address") << std::optional<QString>(QStringLiteral("staff@velmora.test")) << true << owner
                                   << false;
    QTest::addRow("address with blanks is not trimmed")
        << std::optional<QString>(QStringLiteral(" owner@velmora.test")) << true << owner << false;
  }
  void ownerShortcut() {
    QFETCH(std::optional<QString>, email);
    QFETCH(bool, verified);
    QFETCH(QString, owner);
    QFETCH(bool, expected);
    QCOMPARE(takesOwnerShortcut(email, verified, owner), expected);
  }

  // Only a JSON boolean true under a top-level "admin" key grants administrator. A text "true",
  // the number 1, a nested key or a non-object root all give false.
  void adminClaim_data() {
    QTest::addColumn<QByteArray>("claims");
    QTest::addColumn<bool>("expected");
    QTest::addRow("boolean true") << QByteArray(R"({"admin":true,"email":"a@b.c"})") << true;
    QTest::addRow("boolean false") << QByteArray(R"({"admin":false})") << false;
    QTest::addRow("text true") << QByteArray(R"({"admin":"true"})") << false;
    QTest::addRow("number 1") << QByteArray(R"({"admin":1})") << false;
    QTest::addRow("missing claim") << QByteArray(R"({"email":"a@b.c"})") << false;
    QTest::addRow("nested under another key") << QByteArray(R"({"claims":{"admin":true}})") << false;
    QTest::addRow("claims not an object") << QByteArray("null") << false;
    QTest::addRow("claims an array") << QByteArray(R"([{"admin":true}])") << false;
  }
  void adminClaim() {
    QFETCH(QByteArray, claims);
    QFETCH(bool, expected);
    QCOMPARE(claimsGrantAdministrator(Value::parse(claims.toStdString())), expected);
  }

  // A role is read only when "active" is boolean true and "role" is exactly "administrator" or
  // "moderator". A missing document gives no role whatever its data holds.
  void staffDocument_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<std::optional<AdminStaffRole>>("expected");
    QTest::addRow("active administrator") << true << QByteArray(R"({"active":true,"role":"administrator"})")
                                          << std::optional(admin);
    QTest::addRow("active moderator") << true << QByteArray(R"({"role":"moderator","active":true,"email":"m@x.y"})")
                                      << std::optional(moderator);
    QTest::addRow("inactive moderator") << true << QByteArray(R"({"active":false,"role":"moderator"})") << noRole;
    QTest::addRow("active missing") << true << QByteArray(R"({"role":"moderator"})") << noRole;
    QTest::addRow("active as text") << true << QByteArray(R"({"active":"true","role":"moderator"})") << noRole;
    QTest::addRow("active as number") << true << QByteArray(R"({"active":1,"role":"moderator"})") << noRole;
    QTest::addRow("role capitalised") << true << QByteArray(R"({"active":true,"role":"Moderator"})") << noRole;
    QTest::addRow("role with blank") << true << QByteArray(R"({"active":true,"role":"administrator "})") << noRole;
    QTest::addRow("other role") << true << QByteArray(R"({"active":true,"role":"owner"})") << noRole;
    QTest::addRow("role missing") << true << QByteArray(R"({"active":true})") << noRole;
    QTest::addRow("role not a text") << true << QByteArray(R"({"active":true,"role":1})") << noRole;
    QTest::addRow("no document") << false << QByteArray(R"({})") << noRole;
    QTest::addRow("document without data") << true << QByteArray("null") << noRole;
  }
  void staffDocument() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, data);
    QFETCH(std::optional<AdminStaffRole>, expected);
    QCOMPARE(roleFromStaffDocument(exists, Value::parse(data.toStdString())), expected);
  }

  // With no e-mail the message falls back to "This account".
  void noRoleText_data() {
    QTest::addColumn<std::optional<QString>>("email");
    QTest::addColumn<QString>("expected");
    QTest::addRow("with e-mail") << std::optional<QString>(QStringLiteral("mod@velmora.test"))
                                 << QStringLiteral(
                                        "mod@velmora.test has no active studio role. Ask an administrator to grant "
                                        "access.");
    QTest::addRow("without e-mail") << std::optional<QString>()
                                    << QStringLiteral(
                                           "This account has no active studio role. Ask an administrator to grant "
                                           "access.");
  }
  void noRoleText() {
    QFETCH(std::optional<QString>, email);
    QFETCH(QString, expected);
    QCOMPARE(noActiveRoleMessage(email), expected);
  }

  // The order of authority: claims lookup, `admin` claim, back-end role, then
  // the staff_roles document.
  void decisionOrder_data() {
    QTest::addColumn<ResolverInputs>("inputs");
    QTest::addColumn<ResolverDecision>("expected");

    const QString claimsFailed = QStringLiteral("Unable to verify staff access. Check your connection and retry.");
    const QString documentFailed =
        QStringLiteral("Unable to check this account's role. Check your connection and retry.");

    // Claims are left at their default while the back-end already reports administrator. Progress
    // is expected, so the claims lookup must settle before any later stage counts.
    ResolverInputs start;
    start.profile = LookupState::done;
    start.profileRole = admin;
    QTest::addRow("claims pending outweighs a back-end role") << start << progress();

    // A failed claims lookup refuses with the connection message before the profile is looked at.
    // followsDocument stays false.
    ResolverInputs claimsError = start;
    claimsError.claims = LookupState::failed;
    QTest::addRow("claims failed outweighs a back-end role") << claimsError << problem(claimsFailed, false);

    // The admin claim admits at once, without waiting for the back-end profile.
    QTest::addRow("admin claim, back-end still running") << claimsDone(true) << admitted(admin);

    ResolverInputs claimAndModerator = profileDone(moderator);
    claimAndModerator.claimsAdmin = true;
    QTest::addRow("admin claim wins over back-end moderator") << claimAndModerator << admitted(admin);

    QTest::addRow("no claim, back-end still running") << claimsDone() << progress();
    QTest::addRow("back-end moderator") << profileDone(moderator) << admitted(moderator);
    QTest::addRow("back-end administrator") << profileDone(admin) << admitted(admin);

    // A back-end role is final, so a document administrator is ignored here.
    ResolverInputs profileOverDocument = profileDone(moderator);
    profileOverDocument.document = LookupState::done;
    profileOverDocument.documentRole = admin;
    QTest::addRow("back-end moderator wins over document administrator") << profileOverDocument << admitted(moderator);

    // With no back-end role, the decision waits on the document stream, so progress carries
    // followsDocument true.
    QTest::addRow("no back-end role, no snapshot yet") << documentIs(LookupState::pending) << progress(true);
    QTest::addRow("document stream failed") << documentIs(LookupState::failed) << problem(documentFailed, true);
    QTest::addRow("document administrator") << documentIs(LookupState::done, admin) << admitted(admin, true);
    QTest::addRow("document moderator") << documentIs(LookupState::done, moderator) << admitted(moderator, true);
    QTest::addRow("document grants nothing")
        << documentIs(LookupState::done)
        << problem(QStringLiteral("mod@velmora.test has no active studio role. Ask an administrator to grant access."),
                   true);

    // Same refusal as the row above, but without an e-mail, to reach the "This account" wording.
    ResolverInputs anonymous = documentIs(LookupState::done);
    anonymous.email.reset();
    QTest::addRow("document grants nothing, no e-mail")
        << anonymous
        << problem(QStringLiteral("This account has no active studio role. Ask an administrator to grant access."),
                   true);
  }
  // Fields are compared one by one, so a failure names the field that differs. kind is cast to int
  // for QCOMPARE.
  void decisionOrder() {
    QFETCH(ResolverInputs, inputs);
    QFETCH(ResolverDecision, expected);
    const ResolverDecision actual = decideStaffAccess(inputs);
    QCOMPARE(int(actual.kind), int(expected.kind));
    QCOMPARE(actual.role, expected.role);
    QCOMPARE(actual.message, expected.message);
    QCOMPARE(actual.followsDocument, expected.followsDocument);
  }

  // A protected screen already shown for the account stays while the
  // lookups run again and when they settle on its role.
  void keepsShownScreen_data() {
    // shown is the role of the protected screen on display, empty when none is.
    QTest::addColumn<std::optional<AdminStaffRole>>("shown");
    QTest::addColumn<ResolverDecision>("decision");
    QTest::addColumn<bool>("keeps");

    // With nothing shown yet, nothing is kept, even when the decision admits.
    QTest::addRow("first resolution shows progress") << noRole << progress() << false;
    QTest::addRow("first resolution admits") << noRole << admitted(moderator) << false;
    // While lookups run again, whether or not they wait on the document, the shown screen stays.
    QTest::addRow("re-resolution in progress") << std::optional(moderator) << progress() << true;
    QTest::addRow("re-resolution waiting for document") << std::optional(moderator) << progress(true) << true;
    // The settled role equals the shown one (moderator == moderator), so the screen is kept even
    // though the decision now follows the document.
    QTest::addRow("same role settled") << std::optional(moderator) << admitted(moderator, true) << true;
    // A different role or a refusal replaces the shown screen.
    QTest::addRow("role changed") << std::optional(moderator) << admitted(admin) << false;
    QTest::addRow("access refused") << std::optional(admin) << problem(QStringLiteral("x"), true) << false;
  }
  void keepsShownScreen() {
    QFETCH(std::optional<AdminStaffRole>, shown);
    QFETCH(ResolverDecision, decision);
    QFETCH(bool, keeps);
    QCOMPARE(velmora::keepsShownScreen(shown, decision), keeps);
  }
};

// No widgets are needed, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(StaffAccessTest)
#include "tst_staffaccess.moc"
