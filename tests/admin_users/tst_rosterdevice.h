/*
 * Declares test slots in pairs: each _data slot supplies the rows for the test slot after it.
 */
#pragma once

#include <QtCore/QObject>

class TestRosterDevice : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void kindsAndLabels_data();
  void kindsAndLabels();
  void merges_data();
  void merges();
  void dateTimes_data();
  void dateTimes();
  void storedValuesCompare_data();
  void storedValuesCompare();
  void tileLines_data();
  void tileLines();
};
