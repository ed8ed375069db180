#pragma once
// The library over the real studio client and real HTTP, against a server
// that answers when the test says: refreshes while a page is on its way, the
// cleared search and the search delay, as the requests go out.

#include <QtTest/QtTest>

class MediaLibraryHeldRepliesTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();

  void refreshDuringAHeldFirstPageShowsTheNewerPage();
  void refreshDuringAHeldFurtherPageNeverAppendsIt();
  void clearSearchRequestsTheUnfilteredFirstPageAtOnce();
  void typingSendsOneRequestAfterTheLastKeystroke();
};
