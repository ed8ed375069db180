/*
 * Two-way bindings between a Qt input and a TextField. The input starts with the field's text, and
 * each side passes its changes to the other. Each connection is made with the other object as
 * context, so it ends when either object is destroyed.
 */
#include "textbinding.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include "textfield.h"

namespace velmora {

void bindLineEdit(QLineEdit* input, TextField* field) {
  if (!field) return;
  input->setText(field->text());
  QPointer<TextField> target(field);
  // textEdited fires only for user edits, not for setText, so the echo from the field's own change
  // does not come back here.
  QObject::connect(input, &QLineEdit::textEdited, field, [target](const QString& text) {
    if (target) target->setText(text);
  });
  QObject::connect(field, &TextField::textChanged, input, [input](const QString& text) {
    if (input->text() != text) input->setText(text);
  });
}

void bindPlainTextEdit(QPlainTextEdit* input, TextField* field) {
  if (!field) return;
  input->setPlainText(field->text());
  QPointer<TextField> target(field);
  // QPlainTextEdit::textChanged also fires on setPlainText, so the comparison keeps the field's
  // own echo from being written back.
  QObject::connect(input, &QPlainTextEdit::textChanged, field, [input, target] {
    if (target && target->text() != input->toPlainText()) target->setText(input->toPlainText());
  });
  QObject::connect(field, &TextField::textChanged, input, [input](const QString& text) {
    if (input->toPlainText() != text) input->setPlainText(text);
  });
}

}  // namespace velmora
