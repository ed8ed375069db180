#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

namespace velmora {

// An editable text holder that tells its listeners of every change. Owned by
// the console state; screens bind their inputs to it.
class TextField final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TextField)

public:
  explicit TextField(QString initial = {}, QObject* parent = nullptr);

  const QString& text() const { return m_text; }
  void setText(const QString& text);
  void clear() { setText(QString()); }

Q_SIGNALS:
  void textChanged(const QString& text);

private:
  QString m_text;
};

// An integer holder that tells its listeners of every change.
class CounterValue final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CounterValue)

public:
  explicit CounterValue(int initial = 0, QObject* parent = nullptr) : QObject(parent), m_value(initial) {}
  int value() const { return m_value; }
  void setValue(int value);
  void increment() { setValue(m_value + 1); }

Q_SIGNALS:
  void valueChanged(int value);

private:
  int m_value;
};

}  // namespace velmora
