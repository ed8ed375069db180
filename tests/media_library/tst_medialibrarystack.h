#pragma once
// The library panel against the local stack: the studio back-end stand-in
// searching the Firestore emulator, signed in with the seeded accounts. Its
// items carry ids and title words unique to this run.

#include <QtTest/QtTest>

class MediaLibraryStackTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();

  void pagesThroughMoreThanFiftyItems();
  void findsASeededTitle();
  void moderatorListsButCannotDelete();
  void administratorDeletesAfterConfirming();
  void ongoingSectionListsOngoingSeriesOnly();
};
