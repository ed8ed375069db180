#pragma once
// Small pieces that the media editor's forms share: the muted label above an
// outlined input, and the red remove button of a list row.

#include <QtCore/QString>

class QLabel;
class QToolButton;
class QWidget;

namespace velmora {

// The label above an input, in the muted colour.
QLabel* buildFieldLabel(const QString& text, QWidget* parent);

// A 20-pixel delete icon button named `objectName`; no tooltip yet.
QToolButton* buildRemoveButton(const QString& objectName, QWidget* parent);

}  // namespace velmora
