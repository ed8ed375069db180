/*
 * Declares the HttpClient test class, whose only state is a scripted HTTP server shared by all its
 * cases and reset by init before each one. Functions with a _data partner are data-driven: Qt Test
 * runs the partner to build rows, then runs the test once per row.
 */
#pragma once
// The HTTP client: body text decoding, statuses as replies, time-outs and
// transport failures as errors, closing.

#include <QtTest/QtTest>

#include "scriptedhttpserver.h"

class HttpClientTest final : public QObject {
  Q_OBJECT

  velmora::testing::ScriptedHttpServer m_server;

private Q_SLOTS:
  void init();
  void text_data();
  void text();
  void invalidTextIsAFormatError_data();
  void invalidTextIsAFormatError();
  void sendsExactlyWhatItIsGiven();
  void statusesAreReplies_data();
  void statusesAreReplies();
  void compressedReplyIsDecoded();
  void timeOutAbortsTheRequest();
  void transportFailures_data();
  void transportFailures();
  void closedClientRefuses();
  void closeEndsRunningRequests();
  void deadlineCoversTheWholeRequest();
  void oversizedReplyFailsClearly_data();
  void oversizedReplyFailsClearly();
  void destroyingTheClientEndsRunningRequests();
  void callsInARowReuseOneConnection();
  void sharedClientOutlivesFailedAndAbandonedCalls();
  void plainHttpRidesOnALowDelaySocketOfTheCallersThread();
  void repliesEndWhereTheirFramingSays_data();
  void repliesEndWhereTheirFramingSays();
  void aKeptConnectionTheServerDroppedIsReplacedOnce();
  void headerThatWouldSplitTheRequestIsRefused();
};
