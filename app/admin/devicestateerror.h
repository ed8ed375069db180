#pragma once
// The state errors of the account and device actions: a roster that cannot
// be verified, a caller without administrator access. Their texts are not
// shown as they stand: describeSaveFailure gives its general save-failure
// text for them.

#include <stdexcept>

#include <QtCore/QString>

namespace velmora {

inline constexpr const char* kRosterUnverifiedText = "The active device roster could not be verified.";
inline constexpr const char* kAdministratorRequiredText = "Administrator access is required.";

class DeviceStateError : public std::runtime_error {
public:
  explicit DeviceStateError(const QString& message)
      : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }

private:
  QString m_message;
};

}  // namespace velmora
