/*
 * Declares the rule tests. Each slot ending in _data supplies the table for the slot of the same
 * name, which Qt Test runs once per table row; the last two slots run once with no table.
 */
#pragma once
// The pure rules of the home-sections panel.

#include <QtTest/QtTest>

class HomeSectionRulesTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void mergeHomeSections_data();
  void mergeHomeSections();
  void reorderSections_data();
  void reorderSections();
  void dropTakesTheLatestRows_data();
  void dropTakesTheLatestRows();
  void moveSectionTarget_data();
  void moveSectionTarget();
  void nextSectionOrder_data();
  void nextSectionOrder();
  void orderOfARowAddedByName_data();
  void orderOfARowAddedByName();
  void readMediaGenres_data();
  void readMediaGenres();
  void syncKeepsTheFirstFormOfEachGenre();
  void fieldsOfEachWrite();
};
