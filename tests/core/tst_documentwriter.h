/*
 * Declares the test class that drives a document writer against a scripted HTTP server and a fake
 * identity client, with a shared fake user per run. A run counter and an optional cloud error sit
 * beside the fallback() factory, and init and cleanup bracket every case.
 */
#pragma once
// The document writer against a scripted back-end: when the direct database
// fallback runs, what is sent, and the home-section collection read.

#include <QtTest/QtTest>

#include "awaittask.h"
#include "fakeidentity.h"
#include "scriptedhttpserver.h"

class DocumentWriterTest final : public QObject {
  Q_OBJECT

  velmora::testing::ScriptedHttpServer m_server;
  velmora::testing::FakeIdentityClient m_identity;
  std::shared_ptr<velmora::testing::FakeUser> m_user;
  int m_fallbackRuns = 0;
  std::optional<cloud::CloudError> m_fallbackFailure;

  // Returns a std::function that yields a fresh QCoro::Task<void> each time it is called, so every
  // invocation gives a new task to await.
  std::function<QCoro::Task<void>()> fallback();

private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  void statusDecidesTheFallback_data();
  void statusDecidesTheFallback();
  void fallbackFailureIsTheCallsFailure();
  void unreachableBackEndRunsTheFallback_data();
  void unreachableBackEndRunsTheFallback();
  void requestIsExact_data();
  void requestIsExact();
  void withoutSignInNothingIsSent_data();
  void withoutSignInNothingIsSent();
  void unencodableFieldsFailWithoutFallback();

  void readGenreSectionsRequest();
  void readGenreSectionsReply_data();
  void readGenreSectionsReply();
  void readGenreSectionsFailures_data();
  void readGenreSectionsFailures();
  void readGenreSectionsWithoutSignIn();
  void writeAndReadHaveTwelveSecondDeadlines();
};
