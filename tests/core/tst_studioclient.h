/*
 * Qt Test suite that runs each studio client operation against a scripted HTTP server, with a fake
 * identity client and user in place of a real sign-in. Data-driven tests carry an Op column. The
 * run helper turns each Op into one client call with fixed arguments, and addAllOps fills a data
 * table with rows for the operations. verifyStudioError checks the message and status of a failed
 * outcome. Qt Test calls initTestCase once, then init and cleanup around every test function, so
 * per-test server scripts and user state are reset there.
 */
#pragma once
// The studio back-end client against a scripted server on 127.0.0.1: exact
// requests, sign-in texts, refusals, malformed replies and time-outs.

#include <functional>

#include <QtCore/QElapsedTimer>
#include <QtTest/QtTest>

#include "awaittask.h"
#include "cloudservices.h"
#include "fakeidentity.h"
#include "httpclient.h"
#include "scriptedhttpserver.h"
#include "settings.h"
#include "studioclient.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// One enumerator per client call under test, so a single data-driven test can cover every
// operation through run(Op).
enum class Op { fetchMediaItem, searchMedia, fetchMediaStats, loadMediaTotals, deleteMediaItem, putMediaItem,
                createModerator, setStaffAccess };

// Marked maybe_unused so an unused copy in a translation unit raises no warning.
[[maybe_unused]]
const char* opName(Op op) {
  switch (op) {
    case Op::fetchMediaItem: return "fetchMediaItem";
    case Op::searchMedia: return "searchMedia";
    case Op::fetchMediaStats: return "fetchMediaStats";
    case Op::loadMediaTotals: return "loadMediaTotals";
    case Op::deleteMediaItem: return "deleteMediaItem";
    case Op::putMediaItem: return "putMediaItem";
    case Op::createModerator: return "createModerator";
    case Op::setStaffAccess: return "setStaffAccess";
  }
  // Reached only when op holds a value outside the eight enumerators, for example an integer cast
  // to Op.
  return "?";
}

}  // namespace

// Registers Op with Qt's metatype system so that QTest::addColumn<Op> and QFETCH can carry it in
// data tables.
Q_DECLARE_METATYPE(Op)

class StudioClientTest final : public QObject {
  Q_OBJECT

  ScriptedHttpServer m_server;
  FakeIdentityClient m_identity;
  // Shared so the fake identity client and the tests can hold the same signed-in user object.
  std::shared_ptr<FakeUser> m_user;
  std::unique_ptr<HttpClient> m_saveClient;  // the media save target's long-lived client

  // Runs one operation with fixed arguments; the value, if any, is dropped.
  TaskOutcome<void> run(Op op);

  // Static, so it touches only the current QTest data table and no instance state.
  static void addAllOps();

  // The status is optional so that a case can expect an error that carries no HTTP status code.
  static void verifyStudioError(const TaskOutcome<void>& outcome, const QString& message, std::optional<int> status);

private Q_SLOTS:
  // Runs once before any test function.
  void initTestCase();

  // Runs before every test function.
  void init();

  // Runs after every test function.
  void cleanup();

  // ---------------------------------------------------------------- sign-in texts

  void withoutUserOrTokenNothingIsSent_data();
  // Qt Test calls each _data function first, then runs the matching test once per row it adds.
  void withoutUserOrTokenNothingIsSent();

  void tokenIsNotForceRefreshed();

  void failingTokenRequestReachesTheCaller();

  void cloudNotReadyCountsAsNoUser();

  // ---------------------------------------------------------------- requests

  void requestIsExact_data();
  void requestIsExact();

  void putMediaItemLeavesTheCallersPayloadAlone();

  void putMediaItemUsesTheGivenIdentityAndBase();

  // ---------------------------------------------------------------- refusals

  void refusedStatus_data();
  void refusedStatus();

  // ---------------------------------------------------------------- replies

  void replyThatIsNotAnObject_data();
  void replyThatIsNotAnObject();

  void replyThatIsNotJsonIsAFormatError_data();
  void replyThatIsNotJsonIsAFormatError();

  void successBodyIsNotReadWhereNothingIsReturned_data();
  void successBodyIsNotReadWhereNothingIsReturned();

  void fetchMediaItemDecodesByCharset_data();
  void fetchMediaItemDecodesByCharset();

  void searchMediaReturnsTheReplyObject();

  void loadMediaTotals_data();
  void loadMediaTotals();

  void createModeratorResult_data();
  void createModeratorResult();

  // ---------------------------------------------------------------- time-outs and transport

  void timeOutsAreThePlatformsError_data();
  void timeOutsAreThePlatformsError();

  void eachCallHasItsOwnDeadline_data();
  void eachCallHasItsOwnDeadline();
  void roleLookupHasAnEightSecondDeadline();
  void connectionFailureIsTheHttpClientsError_data();
  void connectionFailureIsTheHttpClientsError();

  void callsInFlightDoNotBlockEachOther();

  // ---------------------------------------------------------------- role lookup

  void fetchStaffRole_data();
  void fetchStaffRole();

  void fetchStaffRoleNeverFails_data();
  void fetchStaffRoleNeverFails();

  // ---------------------------------------------------------------- paths

  void encodeUriComponent_data();
  void encodeUriComponent();

  void encodeDocumentPath_data();
  void encodeDocumentPath();

  void buildStudioUriKeepsEncodedSlashes();

  void buildStudioUriRefusesAnInvalidBase();

  void roleTextForm();
};
