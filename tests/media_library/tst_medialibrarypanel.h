#pragma once
// The library panel offscreen on a back-end the test settles by hand: what it
// shows in each case, the row buttons for moderators and during a save, the
// delete confirmation and its messages, and renders for a look by eye.

#include <QtTest/QtTest>

class MediaLibraryPanelTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();

  void headingAndTotalsFollowTheSection_data();
  void headingAndTotalsFollowTheSection();
  void totalsWrapOnANarrowPanel();
  void resultsAreaCases();
  void furtherPageButtonWhileLoading();
  void furtherPageButtonKeepsTheFocus();
  void longTitlesStayDistinguishable_data();
  void longTitlesStayDistinguishable();
  void searchFieldClearButton();
  void moderatorSeesEditButNoDelete();
  void savingDisablesEveryRowButton();
  void editHandsOverIdAndRow();
  void deleteAsksFirst_data();
  void deleteAsksFirst();
  void closingThePageDuringADeleteShowsNothing();
  void refreshOfTheSectionBodyKeepsTheTypedQuery();
  void rendersForALook();
};
