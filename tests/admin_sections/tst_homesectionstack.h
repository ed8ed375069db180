#pragma once
// The home-section writes against the local stack: the studio back-end
// stand-in and the Firestore emulator, signed in as the seeded administrator;
// a scripted back-end in front of the real emulator for refusals.

#include <QtTest/QtTest>

class HomeSectionStackTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void addByNameThroughTheBackEnd();
  void backEndAnswering503FallsBackOnDirectWriteOnce();
  void backEndAnswering403WritesNothing();
  void backEndDownTakesTheOrderFromTheDatabase_data();
  void backEndDownTakesTheOrderFromTheDatabase();
  void collectionReplyOfAnotherShapeWritesNothing();
  void refusedNamesWriteNothingOnEitherRoad_data();
  void refusedNamesWriteNothingOnEitherRoad();
  void reorderIsOneBatch();
  void stepMoveSwapsNeighbours();
  void aMoveAfterAnotherOperatorsWritesKeepsThem();
  void switchRenameAndDeleteWriteTheRow();
  void refusedWritesShowTheirFailureText();
  void defaultListAddsMissingRowsOnce();
  void syncAddsEachMediaGenreOnce();
  void syncAddsNoRowForAGenreNamedByASectionTitle();
  void syncReadsOnlyTheGenresOfLargeMedia();
};
