#pragma once
// The library's search, paging, generation, totals and delete rules, on a
// back-end whose replies the test settles in the order it chooses.

#include <QtTest/QtTest>

class MediaLibraryStateTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void applySearchPage_data();
  void applySearchPage();
  void rowsOfAReply_data();
  void rowsOfAReply();
  void rowActions_data();
  void rowActions();

  void startAsksTotalsThenFirstPage();
  void quickTypingSearchesOnceAfterTheLastKeystroke();
  void blanksSearchTheWholeCatalogue();
  void olderReplyAfterTypingIsDropped();
  void pageRequestsRunOneAtATime();
  void refreshReloadsOnlyWhenItsValuesChange();
  void refreshWhileFirstPageRunsStartsAFreshGeneration();
  void refreshWhileFurtherPageRunsNeverAppendsToTheEmptiedList();
  void clearSearchLoadsTheUnfilteredFirstPage();
  void clearSearchDropsTheOldQuerysRunningReply();
  void failedPagesKeepRowsAndStaleFailuresAreDropped();
  void totalsKeepTheLastResultAndOnlyTheLatestRequestCounts();
  void deleteRoad_data();
  void deleteRoad();
  void replyOrDeleteAfterTheStateIsGoneChangesNothing();
};
