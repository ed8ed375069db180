/*
 * Setters for the two observable holders: each stores the new value and emits its change signal
 * only when it differs from the current one.
 */
#include "textfield.h"

namespace velmora {

TextField::TextField(QString initial, QObject* parent) : QObject(parent), m_text(std::move(initial)) {}

void TextField::setText(const QString& text) {
  if (text == m_text)
    return;
  m_text = text;
  Q_EMIT textChanged(m_text);
}

void CounterValue::setValue(int value) {
  if (value == m_value)
    return;
  m_value = value;
  Q_EMIT valueChanged(m_value);
}

}  // namespace velmora
