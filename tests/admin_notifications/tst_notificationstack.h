/*
 * Qt Test runs these private slots as tests: initTestCase once before them, cleanup after each,
 * and the _data slot supplies rows for its test. Every test shares the one m_admin member.
 */
#pragma once

#include <QtCore/QObject>

#include "admin_ads/stackadmin.h"

class NotificationStackTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanup();

  void publishWithTheBackEndUpWritesEveryField();
  void backEndFailureDecidesTheFallback_data();
  void backEndFailureDecidesTheFallback();
  void fallbackLeavesADocumentAlreadyThere();
  void retryAfterACallerTimeOutJoinsTheRunningWrite();
  void retryAfterARefusalWritesTheSameDocument();

private:
  velmora::testing::StackAdmin m_admin;
};
