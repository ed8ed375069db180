#pragma once
// The user app's update settings: link rules, filling the form from stored
// documents (older forms included), the document a save writes and the save
// road through a scripted back-end with a recording database behind it.

#include <QtTest/QtTest>

#include "fakeidentity.h"
#include "scriptedhttpserver.h"

class UserAppUpdateTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanupTestCase();

  void invalidDownloadLinks_data();
  void invalidDownloadLinks();
  void platformLinks_data();
  void platformLinks();
  void fillingFromStoredDocuments_data();
  void fillingFromStoredDocuments();
  void fillingHappensOncePerPanel();
  void missingDocumentKeepsTheTexts();

  void theSavedDocument();
  void refusedWhileEnabled_data();
  void refusedWhileEnabled();
  void disabledSavesAnything();
  void saveOutcomes_data();
  void saveOutcomes();
  void noSaveBeforeTheStoredSettingsAreKnown();
};
