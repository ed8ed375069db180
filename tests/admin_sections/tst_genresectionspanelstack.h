#pragma once
// The home-sections panel against the local stack: a drop while another
// administrator changes the rows, written to the Firestore emulator.

#include <QtTest/QtTest>

class GenreSectionsPanelStackTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();

  void aDropWritesTheRowsAsLastStored();
};
