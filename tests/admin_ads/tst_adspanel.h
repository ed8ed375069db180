/*
 * Declares the ad panel's widget tests: the form, editing, field labels, the list's empty text, a
 * failed save's message and rendering at two widths.
 */
#pragma once

#include <QtCore/QObject>

class AdsPanelTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();

  void newAdFormBindsItsFields();
  void editFromTheListThenCancel();
  void filledFieldsShowTheirLabelsOnTheBorder_data();
  void filledFieldsShowTheirLabelsOnTheBorder();
  void filledFieldFollowsItsLineEdit();
  void listShowsRowsOrTheEmptyText();
  void failedSaveShowsItsTextOnThePage();
  void rendersAtBothWidths_data();
  void rendersAtBothWidths();
};
