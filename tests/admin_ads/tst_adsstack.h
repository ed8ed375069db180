/*
 * Declares the ad-save tests that run against the local emulator stack. initTestCase fills m_admin
 * once; every test reads its database and stamp, and cleanup resets the back-end address and
 * time-out scale after each test.
 */
#pragma once

#include <QtCore/QObject>

#include "admin_ads/stackadmin.h"

class AdsStackTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanup();

  void createThenUpdateWithTheBackEndUp();
  void backEndFailureDecidesTheFallback_data();
  void backEndFailureDecidesTheFallback();
  void secondCreateWhileTheFirstRunsWritesNothingMore();
  void formTypedDuringTheSaveIsKept();
  void createPressedAgainAfterAFailedSaveWritesTheSameAd();
  void updateOfAnAdDeletedMeanwhileWritesNothing();
  void updateAfterAnotherAdministratorsSaveWritesNothing();
  void deleteRemovesTheListedAd();

private:
  velmora::testing::StackAdmin m_admin;
};
