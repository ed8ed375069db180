#pragma once
// The moderator upload totals: the statistics reply read into per-moderator
// counts (through a scripted back-end), and the card's load state.

#include <QtTest/QtTest>

#include "fakeidentity.h"
#include "scriptedhttpserver.h"

class ModeratorUploadTotalsTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();

  void totalsFromTheStatisticsReply_data();
  void totalsFromTheStatisticsReply();
  void failedLoads_data();
  void failedLoads();
  void theRequestCarriesTheBearerToken();

  void idSetsCompareWithoutOrder_data();
  void idSetsCompareWithoutOrder();
  void reloadsOnlyWhenTheModeratorsChange();
  void keepsTheEarlierOutcomeWhileReloading();
  void dropsTheResultOfAReplacedLoad();

private:
  velmora::testing::ScriptedHttpServer m_server;
  velmora::testing::FakeIdentityClient m_identity;
};
