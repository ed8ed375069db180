#pragma once
// The studio client and the document writer against the local stack
// (devstack/): the seeded accounts signed in on the identity emulator, the
// studio back-end stand-in and the database emulator behind it.

#include <QtTest/QtTest>

class StudioStackTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();

  void roleOfSeededAccounts_data();
  void roleOfSeededAccounts();
  void administratorReadsTheCatalogue();
  void unknownMediaItemIsRefused();
  void accountWithoutRoleIsRefused();
  void administratorsMirroredWriteLands();
  void moderatorsMirroredWriteIsRefusedWithoutFallback();
  void genreSectionsReadThroughTheBackEnd();
};
