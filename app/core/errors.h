#pragma once
// Error kinds of the application's platform layer (HTTP, JSON, values).

#include <stdexcept>
#include <string>

#include <QtCore/QString>

namespace velmora {

// Base of errors whose message is shown as it stands.
class MessageError : public std::runtime_error {
public:
  explicit MessageError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }

private:
  QString m_message;
};

// A request or wait that ran out of time.
class TimeoutError : public MessageError {
public:
  using MessageError::MessageError;
  TimeoutError() : MessageError(QStringLiteral("The operation timed out.")) {}
};

// The HTTP client's own failures: connection refused or dropped, name lookup
// failure, closed client, TLS failure.
class ConnectionError : public MessageError {
public:
  using MessageError::MessageError;
};

// A text that does not have the expected format: invalid JSON, a draft or a
// document that the rules refuse. Its message is shown unchanged.
class FormatError : public MessageError {
public:
  using MessageError::MessageError;
};

// A save refused because the stored document changed since the form was
// opened from it (another operator's save): nothing was written, the form is
// kept, and the next save of it writes over that change. Its message is
// shown unchanged.
class ChangedMeanwhileError : public MessageError {
public:
  using MessageError::MessageError;
};

// A value of the wrong type where a number or a text was required.
class TypeError : public MessageError {
public:
  using MessageError::MessageError;
};

}  // namespace velmora
