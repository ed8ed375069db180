#pragma once
// Inputs bound to a console-state text field: what the user types goes into
// the field, and a change of the field made elsewhere shows in the input.
// The input's text is set only when it differs, so the caret stays where it
// is while the user types.

class QLineEdit;
class QPlainTextEdit;

namespace velmora {

class TextField;

void bindLineEdit(QLineEdit* input, TextField* field);
void bindPlainTextEdit(QPlainTextEdit* input, TextField* field);

}  // namespace velmora
