/*
 * Builds the admin sign-in form in a width-capped panel and runs its requests. The state fields
 * (busy, reset mode, password obscured, message) change only through small setters that each end
 * in applyState(), which sets every widget from those fields in one pass. submitSignIn()
 * validates, marks the screen busy, awaits the identity client, then writes back a message and
 * re-enables the form, checking through a QPointer after each wait that the screen still exists.
 * The spinner sits on the sign-in button and is placed again on each applyState() and each resize
 * of the button.
 */
#include "adminsigninscreen.h"

#include "sessionnotice.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "cloud/errors.h"
#include "cloud/identity.h"
#include "cloudservices.h"
#include "colorscheme.h"
#include "progressspinner.h"
#include "signinrules.h"

namespace velmora {

namespace {

// Alpha is dropped: qRgba(78, 230, 168, 20) gives "rgb(78, 230, 168)", ready for style sheets.
QString rgbText(QRgb rgb) { return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb)); }

// A glyph of the material icon font as an icon; empty when the font is missing.
QIcon glyphIcon(char16_t codePoint, QColor color, int size = 20) {
  // The font check runs once, on the first call, so a family installed later is not seen. Without
  // the font, every icon is empty and the buttons show text only.
  static const bool haveFont = QFontDatabase::families().contains(QStringLiteral("Material Icons"));
  if (!haveFont) return {};
  // The pixmap has twice the pixels at device pixel ratio 2, so drawing stays in logical units. A
  // size of 20 draws into the 20 by 20 rect of a 40 by 40 pixmap and stays sharp on dense screens.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QFont font(QStringLiteral("Material Icons"));
  font.setPixelSize(size);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(codePoint)));
  painter.end();
  return QIcon(pixmap);
}

constexpr char16_t kLoginGlyph = 0xEA77;
constexpr char16_t kMailGlyph = 0xE0BE;
constexpr char16_t kVisibilityGlyph = 0xE8F4;
constexpr char16_t kVisibilityOffGlyph = 0xE8F5;

// The role property is what the panel style sheet's field-error rule selects. The label stays
// hidden until validateForm() gives it text.
QLabel* makeErrorLabel(QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setProperty("role", QStringLiteral("field-error"));
  label->hide();
  return label;
}

}  // namespace

AdminSignInScreen::AdminSignInScreen(QWidget* parent) : QWidget(parent) {
  const auto& scheme = kStudioColorScheme;
  setObjectName(QStringLiteral("admin-sign-in-screen"));

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  page->addLayout(row);
  page->addStretch(1);

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("admin-sign-in-panel"));
  panel->setMaximumWidth(480);
  panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  // %1 to %7 are filled from the colour scheme in the order of the arg() call. On focus, the field
  // border grows from 1 to 2 while its padding shrinks from 10/12 to 9/11, so the text does not
  // shift.
  panel->setStyleSheet(
      QStringLiteral(
          "#admin-sign-in-panel { background: %1; border: 1px solid rgb(38, 50, 71); border-radius: 22px; }"
          "#admin-sign-in-panel QLabel { background: transparent; color: %2; }"
          "#admin-sign-in-panel QLabel#admin-sign-in-title { font-size: 22px; font-weight: 700; }"
          "#admin-sign-in-panel QLabel#admin-sign-in-intro { color: rgb(170, 180, 200); }"
          "#admin-sign-in-panel QLabel[role=\"field-label\"] { color: %3; font-size: 12px; }"
          "#admin-sign-in-panel QLabel[role=\"field-error\"] { color: %4; font-size: 12px; }"
          "#admin-sign-in-panel QLineEdit { background: rgb(11, 16, 27); color: %2; border: 1px solid %5;"
          " border-radius: 8px; padding: 10px 12px; selection-background-color: %6; }"
          "#admin-sign-in-panel QLineEdit:focus { border: 2px solid %6; padding: 9px 11px; }"
          "#admin-sign-in-panel QLineEdit:disabled { color: rgb(120, 130, 150); border-color: rgb(38, 50, 71); }"
          "#admin-sign-in-panel QPushButton#sign-in { background: %6; color: %7; border: none; border-radius: 20px;"
          " padding: 10px 20px; font-weight: 600; min-height: 20px; }"
          "#admin-sign-in-panel QPushButton#sign-in:disabled { background: rgb(48, 58, 54); color: rgb(150, 160, 170); }"
          "#admin-sign-in-panel QPushButton#send-reset-email { background: transparent; color: %6; border: none;"
          " border-radius: 20px; padding: 8px 14px; font-weight: 600; }"
          "#admin-sign-in-panel QPushButton#send-reset-email:hover { background: rgba(78, 230, 168, 20); }"
          "#admin-sign-in-panel QPushButton#send-reset-email:disabled { color: rgb(110, 120, 130); }")
          .arg(rgbText(scheme.surface), rgbText(scheme.onSurface), rgbText(scheme.onSurfaceVariant),
               rgbText(scheme.error), rgbText(scheme.outline), rgbText(scheme.primary), rgbText(scheme.onPrimary)));
  // The panel takes the width up to 480 units; the rest goes to the margins.
  row->addStretch(1);
  // Against side stretches of 1, the factor of 1000 gives the panel nearly all the free width
  // until its 480 maximum stops it.
  row->addWidget(panel, 1000);
  row->addStretch(1);

  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);

  auto* title = new QLabel(QStringLiteral("Admin sign in"), panel);
  title->setObjectName(QStringLiteral("admin-sign-in-title"));
  column->addWidget(title);
  column->addSpacing(8);
  auto* intro = new QLabel(
      QStringLiteral("Use your administrator email. Forgot your password? Send a secure reset link below."), panel);
  intro->setObjectName(QStringLiteral("admin-sign-in-intro"));
  intro->setWordWrap(true);
  column->addWidget(intro);
  column->addSpacing(20);

  auto addFieldLabel = [&](const QString& text) {
    auto* label = new QLabel(text, panel);
    label->setProperty("role", QStringLiteral("field-label"));
    column->addWidget(label);
    column->addSpacing(4);
  };

  addFieldLabel(QStringLiteral("Email"));
  m_email = new QLineEdit(panel);
  m_email->setObjectName(QStringLiteral("admin-email"));
  m_email->setAccessibleName(QStringLiteral("Email"));
  m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  column->addWidget(m_email);
  m_emailError = makeErrorLabel(panel, QStringLiteral("admin-email-error"));
  column->addWidget(m_emailError);
  column->addSpacing(14);

  addFieldLabel(QStringLiteral("Password"));
  m_password = new QLineEdit(panel);
  m_password->setObjectName(QStringLiteral("admin-password"));
  m_password->setAccessibleName(QStringLiteral("Password"));
  m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                  Qt::ImhNoAutoUppercase);
  // Parented to the line edit, the action shows as a tool button inside the field. That button is
  // found through associatedObjects() and named, so applyState() can look it up later.
  m_togglePassword = new QAction(m_password);
  m_togglePassword->setObjectName(QStringLiteral("toggle-password-visibility"));
  m_password->addAction(m_togglePassword, QLineEdit::TrailingPosition);
  // The toggle is a control of the form: Tab reaches it after the password.
  for (QObject* shown : m_togglePassword->associatedObjects()) {
    if (auto* button = qobject_cast<QToolButton*>(shown)) {
      button->setObjectName(QStringLiteral("toggle-password-button"));
      button->setFocusPolicy(Qt::StrongFocus);
      button->setCursor(Qt::PointingHandCursor);
    }
  }
  column->addWidget(m_password);
  m_passwordError = makeErrorLabel(panel, QStringLiteral("admin-password-error"));
  column->addWidget(m_passwordError);
  column->addSpacing(14);

  m_messageLabel = new QLabel(panel);
  m_messageLabel->setObjectName(QStringLiteral("admin-sign-in-message"));
  m_messageLabel->setWordWrap(true);
  m_messageLabel->setTextFormat(Qt::PlainText);
  m_messageLabel->hide();
  column->addWidget(m_messageLabel);
  column->addSpacing(4);

  m_signInButton = new QPushButton(panel);
  m_signInButton->setObjectName(QStringLiteral("sign-in"));
  m_signInButton->setCursor(Qt::PointingHandCursor);
  m_signInButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The screen filters the button's resize events to keep the spinner placed. The spinner is the
  // button's child, so it moves with the button.
  m_signInButton->installEventFilter(this);
  m_spinner = new ProgressSpinner(16, m_signInButton);
  m_spinner->hide();
  column->addSpacing(10);
  column->addWidget(m_signInButton);
  column->addSpacing(8);

  m_resetButton = new QPushButton(QStringLiteral("Forgot password? Send reset email"), panel);
  m_resetButton->setObjectName(QStringLiteral("send-reset-email"));
  m_resetButton->setCursor(Qt::PointingHandCursor);
  m_resetButton->setIcon(glyphIcon(kMailGlyph, QColor::fromRgb(scheme.primary), 18));
  column->addWidget(m_resetButton, 0, Qt::AlignHCenter);

  // Return in Email only moves on to Password; Return in Password submits.
  connect(m_email, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(Qt::TabFocusReason); });
  connect(m_password, &QLineEdit::returnPressed, this, [this] { submitSignIn(false); });
  connect(m_signInButton, &QPushButton::clicked, this, [this] { submitSignIn(false); });
  connect(m_resetButton, &QPushButton::clicked, this, [this] { submitSignIn(true); });
  connect(m_togglePassword, &QAction::triggered, this, [this] {
    // The toggle is ignored while a request runs, in addition to being disabled by applyState().
    if (!m_busy) setObscurePassword(!m_obscurePassword);
  });

  // A session the identity service ended (not signed out by hand) says why.
  if (std::optional<QString> ended = takeSessionEndedText()) {
    m_message = std::move(ended);
    m_messageIsError = true;
  }
  applyState();
}

AdminSignInScreen::~AdminSignInScreen() = default;

QCoro::Task<void> AdminSignInScreen::submitSignIn(bool resetMode) {
  // A call made while busy returns at once, so at most one request runs. m_resetMode stays set
  // even if validation then fails.
  if (m_busy) co_return;
  m_resetMode = resetMode;  // before validating: the password rule depends on it
  if (!validateForm()) co_return;

  // Focus is taken from any widget inside the screen because the fields are about to be disabled.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  // The old message is dropped here and disappears when setBusy() runs applyState().
  m_message.reset();
  m_messageIsError = false;
  setBusy(true);

  // Only the e-mail is trimmed; the password is sent as typed.
  const QString email = m_email->text().trimmed();
  const QString password = m_password->text();
  // After each co_await the screen may have been destroyed. self is then null and the coroutine
  // returns without touching members.
  QPointer<AdminSignInScreen> self(this);
  cloud::IdentityClient* identity = identityClient();

  std::optional<QString> failure;
  QString failedCode;
  try {
    // A missing client lands in catch (...) and shows the connection-failure text.
    if (!identity) throw std::runtime_error("identity client not ready");
    if (resetMode) {
      try {
        auto writing = identity->sendPasswordResetEmail(email);
        co_await std::move(writing);
      } catch (const cloud::CloudError& error) {
        // An unknown address gets the same notice as a real one.
        if (error.code() != QLatin1String("user-not-found")) throw;
      }
      if (!self) co_return;
      // This is reached only when the reset request succeeded or reported user-not-found. The
      // notice is not shown as an error.
      setMessage(passwordResetNoticeText(), false);
    } else {
      auto writing = identity->signInWithEmailAndPassword(email, password);
      co_await std::move(writing);
      if (!self) co_return;
      // A successful sign-in only clears the password; no message is set.
      m_password->clear();
    }
  } catch (const cloud::CloudError& error) {
    // Other CloudErrors, including those rethrown from the reset branch, get text for their code.
    // The code is kept to choose which field gets the focus.
    failure = describeAuthError(error.code());
    failedCode = error.code();
  } catch (...) {
    failure = signInConnectionFailureText();
  }
  if (!self) co_return;
  if (failure) setMessage(*failure, true);
  // This runs before the focus step because the fields are disabled while busy, and a disabled
  // field cannot take focus.
  setBusy(false);
  // The focus goes to the field to correct: the address for a reset e-mail
  // or an address the service refused, else the password, selected, so
  // that typing replaces it.
  if (failure) {
    QLineEdit* field = resetMode || failedCode == QLatin1String("invalid-email") ? m_email : m_password;
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
  }
}

// Both fields are checked each time, so both errors can show together. An absent error clears and
// hides its label. The password rule uses m_resetMode, which submitSignIn() sets before calling
// this.
bool AdminSignInScreen::validateForm() {
  const std::optional<QString> emailError = validateAdminEmail(m_email->text());
  const std::optional<QString> passwordError = validateAdminPassword(m_password->text(), m_resetMode);
  m_emailError->setText(emailError.value_or(QString()));
  m_emailError->setVisible(emailError.has_value());
  m_passwordError->setText(passwordError.value_or(QString()));
  m_passwordError->setVisible(passwordError.has_value());
  return !emailError && !passwordError;
}

void AdminSignInScreen::setBusy(bool busy) {
  // An unchanged value still refreshes the widgets but emits nothing, so busyChanged reports only
  // real transitions, after the widgets have changed.
  if (m_busy == busy) {
    applyState();
    return;
  }
  m_busy = busy;
  applyState();
  Q_EMIT busyChanged(busy);
}

void AdminSignInScreen::setMessage(std::optional<QString> message, bool isError) {
  m_message = std::move(message);
  m_messageIsError = isError;
  applyState();
}

void AdminSignInScreen::setObscurePassword(bool obscure) {
  m_obscurePassword = obscure;
  applyState();
}

void AdminSignInScreen::applyState() {
  const auto& scheme = kStudioColorScheme;
  m_email->setEnabled(!m_busy);
  m_password->setEnabled(!m_busy);
  m_password->setEchoMode(m_obscurePassword ? QLineEdit::Password : QLineEdit::Normal);
  m_togglePassword->setEnabled(!m_busy);
  // The tooltip names what the toggle will do and is reused as the action's text and the button's
  // accessible name.
  m_togglePassword->setToolTip(m_obscurePassword ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
  m_togglePassword->setText(m_togglePassword->toolTip());
  if (QToolButton* toggle = m_password->findChild<QToolButton*>(QStringLiteral("toggle-password-button"))) {
    toggle->setAccessibleName(m_togglePassword->toolTip());
  }
  // kVisibilityGlyph shows while the password is hidden, kVisibilityOffGlyph while it is shown.
  m_togglePassword->setIcon(glyphIcon(m_obscurePassword ? kVisibilityGlyph : kVisibilityOffGlyph,
                                      QColor::fromRgb(scheme.onSurfaceVariant), 20));

  if (m_message) {
    m_messageLabel->setText(*m_message);
    m_messageLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(rgbText(m_messageIsError ? scheme.error : scheme.primary)));
    m_messageLabel->show();
  } else {
    m_messageLabel->clear();
    m_messageLabel->hide();
  }

  m_signInButton->setEnabled(!m_busy);
  m_signInButton->setText(m_busy ? QStringLiteral("Please wait...") : QStringLiteral("Sign in"));
  // While busy, the button loses its icon and the spinner is shown in its place.
  m_signInButton->setIcon(m_busy ? QIcon() : glyphIcon(kLoginGlyph, QColor::fromRgb(scheme.onPrimary), 18));
  m_resetButton->setEnabled(!m_busy);
  m_spinner->setVisible(m_busy);
  placeSpinner();
}

void AdminSignInScreen::placeSpinner() {
  // isVisibleTo() checks against the button, so placement also works while the screen is hidden. A
  // hidden spinner is left where it is.
  if (!m_spinner->isVisibleTo(m_signInButton)) return;
  // In place of the icon: just before the centred label.
  const int textWidth = m_signInButton->fontMetrics().horizontalAdvance(m_signInButton->text());
  const int size = m_spinner->width();
  // The spinner goes left of the centred text with an 8-unit gap. A 400-wide button, 100-wide text
  // and a 16-unit spinner give x = 150 - 16 - 8 = 126. qMax keeps it at least 4 from the edge when
  // the text is wide.
  const int x = (m_signInButton->width() - textWidth) / 2 - size - 8;
  m_spinner->move(qMax(4, x), (m_signInButton->height() - size) / 2);
}

void AdminSignInScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QWidget* focused = window()->focusWidget();
  // Email takes the focus only when it is enabled and nothing inside the screen has focus yet, so
  // showing the screen again does not move the focus away from the password.
  if (m_email->isEnabled() && !(focused && isAncestorOf(focused))) m_email->setFocus(Qt::OtherFocusReason);
}

bool AdminSignInScreen::eventFilter(QObject* watched, QEvent* event) {
  // The base filter returns false, so the resize still reaches the button.
  if (watched == m_signInButton && event->type() == QEvent::Resize) placeSpinner();
  return QWidget::eventFilter(watched, event);
}

}  // namespace velmora
