#pragma once
// The admin sign-in screen every session gate shows while nobody is signed in:
// e-mail and password against the identity service, or a password-reset e-mail.
// It never navigates; the gates replace it once the account is signed in.

#include <optional>

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class ProgressSpinner;

class AdminSignInScreen final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AdminSignInScreen)

public:
  explicit AdminSignInScreen(QWidget* parent = nullptr);
  ~AdminSignInScreen() override;

  // The screen's one action: a sign-in, or (resetMode) a password-reset e-mail.
  // Ignored while a request runs; stops at an invalid field.
  QCoro::Task<void> submitSignIn(bool resetMode = false);

  bool isBusy() const { return m_busy; }
  bool resetMode() const { return m_resetMode; }
  bool obscurePassword() const { return m_obscurePassword; }
  const std::optional<QString>& message() const { return m_message; }
  bool messageIsError() const { return m_messageIsError; }

Q_SIGNALS:
  // A request started (true) or ended (false).
  void busyChanged(bool busy);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The screen opens with the focus in "Email", so that typing goes there.
  void showEvent(QShowEvent* event) override;

private:
  bool validateForm();
  void setBusy(bool busy);
  void setMessage(std::optional<QString> message, bool isError);
  void setObscurePassword(bool obscure);
  void applyState();
  void placeSpinner();

  bool m_busy = false;
  bool m_resetMode = false;
  bool m_obscurePassword = true;
  std::optional<QString> m_message;
  bool m_messageIsError = false;

  QLineEdit* m_email = nullptr;
  QLineEdit* m_password = nullptr;
  QLabel* m_emailError = nullptr;
  QLabel* m_passwordError = nullptr;
  QLabel* m_messageLabel = nullptr;
  QAction* m_togglePassword = nullptr;
  QPushButton* m_signInButton = nullptr;
  QPushButton* m_resetButton = nullptr;
  ProgressSpinner* m_spinner = nullptr;
};

}  // namespace velmora
