/*
 * Declares the Qt Test slots for the offscreen panel cases. Qt Test runs the private slots in
 * declaration order, calling initTestCase once first and init and cleanup around each case, so
 * each remaining slot is one independent case over a freshly prepared database.
 */
#pragma once
// The home-sections panel, offscreen, over an in-memory database.

#include <QtTest/QtTest>

class GenreSectionsPanelTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  void listsRowsWithTheirActions();
  void narrowRowsPutTheActionsOnALineOfTheirOwn();
  void stepActionsWriteOneBatch();
  void draggingARowBelowTheLastRenumbersAll();
  void aDropWritesTheRowsAsLastStored();
  void aMoveIsToldAgainstTheRowsAsStoredNow();
  void aStreamErrorLeavesTheBuiltInRows();
  void aRefusedSwitchShowsTheTextAndTurnsBack();
  void aFailedRenameKeepsTheDialogOpen();
  void syncButtonIsBusyWhileTheSyncRuns();
  void defaultListButtonIsBusyWhileItRuns();
  void newGenreFieldFollowsTheConsoleState();
  void defaultListOnAnEmptyCollection();
  void orderCommitWaitsAtMostItsBudget();
  void storedTitleToolTipIsPlainText();
};
