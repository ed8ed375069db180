/*
 * Builds the settings panel as three stacked pages (spinner, load error, form), of which showPage
 * leaves one visible, and drives them from one document subscription opened by listen. The first
 * snapshot fills the form once; later snapshots only switch back to the form, so they never
 * replace what was typed. The two actions share validateForm: the connection test checks the
 * health of the normalized ingest URL, and the save merge-writes the form's fields plus the
 * signed-in email to the same document. Both actions are coroutines guarded by a busy flag, and
 * after each await they reach the panel only through a QPointer.
 */
#include "telegramingestsettingspanel.h"

#include "media/mediaopening.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "cloud/database.h"
#include "cloud/identity.h"
#include "cloudservices.h"
#include "colorscheme.h"
#include "homesectionbusybutton.h"
#include "homesectionswitch.h"
#include "homesectionwrites.h"
#include "materialicons.h"
#include "messagebarhost.h"
#include "paneldecoration.h"
#include "progressspinner.h"
#include "sectionbodies.h"
#include "studiotheme.h"
#include "telegramlinks.h"

namespace velmora {

namespace {

// Margin on all four sides of the panel's card, in pixels.
constexpr int kPadding = 18;

// Static registration that makes this panel for the settings section kind, with the context's
// widget as its parent.
const SectionBodyRegistration kSettingsBody{
    SectionBodyKind::settings,
    [](const SectionBodyContext& context) -> QWidget* { return new TelegramIngestSettingsPanel(context.context); }};

// Input hints for the three credential fields; setShowCredentials adds ImhHiddenText to these
// while the fields are obscured.
constexpr Qt::InputMethodHints kSecretHints = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;

// Caption in the muted colour, plain text so any markup in it shows literally, and wrapping
// instead of widening the form; the subtitle passes 14 instead of the default 12.
QLabel* mutedLabel(const QString& text, QWidget* parent, int size = 12) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setFont(studioFont(size));
  label->setStyleSheet(QStringLiteral("background: transparent; color: rgb(170, 180, 200);"));
  return label;
}

// An empty optional blanks and hides the label; a message fills it and shows it.
void showError(QLabel* label, const std::optional<QString>& error) {
  label->setText(error.value_or(QString()));
  label->setVisible(error.has_value());
}

}  // namespace

TelegramIngestSettingsPanel::TelegramIngestSettingsPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("telegramIngestSettingsPanel"));
  buildPanelDecoration().applyTo(this);
  const StudioColorScheme& s = kStudioColorScheme;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  outer->setSpacing(0);

  m_spinnerPage = new QWidget(this);
  auto* spinnerColumn = new QVBoxLayout(m_spinnerPage);
  auto* spinner = new ProgressSpinner(36, m_spinnerPage);
  spinner->setObjectName(QStringLiteral("loadingSpinner"));
  spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
  // Keeps the card from collapsing around the spinner while the settings load.
  m_spinnerPage->setMinimumHeight(120);
  outer->addWidget(m_spinnerPage);

  m_errorPage = new QWidget(this);
  auto* errorColumn = new QVBoxLayout(m_errorPage);
  errorColumn->setContentsMargins(0, 0, 0, 0);
  auto* errorText = new QLabel(telegramSettingsLoadFailedText(), m_errorPage);
  errorText->setObjectName(QStringLiteral("settingsLoadFailed"));
  errorText->setWordWrap(true);
  errorText->setStyleSheet(QStringLiteral("background: transparent;"));
  errorColumn->addWidget(errorText);
  errorColumn->addStretch(1);
  outer->addWidget(m_errorPage);

  m_formPage = new QWidget(this);
  auto* column = new QVBoxLayout(m_formPage);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  outer->addWidget(m_formPage);

  auto* heading = new QLabel(QStringLiteral("Global Telethon settings"), m_formPage);
  heading->setObjectName(QStringLiteral("panelHeading"));
  heading->setFont(studioFont(20, QFont::Bold));
  heading->setStyleSheet(QStringLiteral("background: transparent;"));
  column->addWidget(heading);
  column->addSpacing(6);
  column->addWidget(mutedLabel(QStringLiteral("Set this once. Movie and episode posts only need Telegram links."),
                               m_formPage, 14));
  column->addSpacing(18);

  // Only the two URL fields and the API ID get an error label; addField writes it through the
  // given pointer.
  m_ingestUrl = addField(m_formPage, column, QStringLiteral("Telethon server URL (optional)"),
                         QStringLiteral("ingestBaseUrl"), &m_ingestUrlError);
  m_ingestUrl->setPlaceholderText(QStringLiteral("Leave empty to use app-local Telethon where supported"));
  m_ingestUrl->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
  column->addSpacing(10);

  m_testButton = new HomeSectionBusyButton(
      QStringLiteral("Test server connection"),
      materialIcon(QStringLiteral("network_check"), QColor::fromRgba(s.onSecondaryContainer), 18),
      QStringLiteral("Checking..."), m_formPage);
  m_testButton->setObjectName(QStringLiteral("testIngestServer"));
  m_testButton->setProperty("variant", QStringLiteral("tonal"));
  column->addWidget(m_testButton, 0, Qt::AlignLeft);
  m_testResult = new QLabel(m_formPage);
  m_testResult->setObjectName(QStringLiteral("ingestTestResult"));
  m_testResult->setWordWrap(true);
  m_testResult->setTextFormat(Qt::PlainText);
  m_testResult->setStyleSheet(QStringLiteral("background: transparent; padding-top: 8px;"));
  m_testResult->hide();
  column->addWidget(m_testResult);
  column->addSpacing(16);

  m_cacheUrl = addField(m_formPage, column, QStringLiteral("Cloudflare media cache URL (optional)"),
                        QStringLiteral("mediaCacheBaseUrl"), &m_cacheUrlError);
  m_cacheUrl->setPlaceholderText(mediaCacheUrlHint());
  m_cacheUrl->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
  column->addSpacing(14);

  // The bot token, API hash and session get no error label, because validateForm does not check
  // them.
  m_botToken = addField(m_formPage, column, QStringLiteral("Bot token (optional, free local proxy)"),
                        QStringLiteral("botToken"), nullptr);
  m_botToken->setPlaceholderText(QStringLiteral("123456789:AAH..."));
  column->addSpacing(14);

  // API ID and hash sit side by side at equal stretch; the trailing stretches keep each caption at
  // the top when the API ID's error label makes its column taller.
  auto* pair = new QHBoxLayout;
  pair->setSpacing(12);
  auto* idColumn = new QVBoxLayout;
  idColumn->setSpacing(0);
  auto* hashColumn = new QVBoxLayout;
  hashColumn->setSpacing(0);
  m_apiId = addField(m_formPage, idColumn, QStringLiteral("Telegram API ID"), QStringLiteral("apiId"), &m_apiIdError);
  m_apiId->setInputMethodHints(Qt::ImhDigitsOnly);
  m_apiHash = addField(m_formPage, hashColumn, QStringLiteral("Telegram API hash"), QStringLiteral("apiHash"), nullptr);
  idColumn->addStretch(1);
  hashColumn->addStretch(1);
  pair->addLayout(idColumn, 1);
  pair->addLayout(hashColumn, 1);
  column->addLayout(pair);
  column->addSpacing(14);

  m_session = addField(m_formPage, column, QStringLiteral("Telegram StringSession"), QStringLiteral("sessionString"),
                       nullptr);
  m_session->setPlaceholderText(QStringLiteral("Used by app-local Telethon fallback"));
  column->addSpacing(14);

  auto* switchRow = new QHBoxLayout;
  auto* switchLabel = new QLabel(QStringLiteral("Show Telegram credentials"), m_formPage);
  switchLabel->setStyleSheet(QStringLiteral("background: transparent;"));
  m_credentialsSwitch = new HomeSectionSwitch(m_formPage);
  m_credentialsSwitch->setObjectName(QStringLiteral("showCredentials"));
  m_credentialsSwitch->setAccessibleName(QStringLiteral("Show Telegram credentials"));
  switchLabel->setBuddy(m_credentialsSwitch);
  switchRow->addWidget(switchLabel, 1);
  switchRow->addWidget(m_credentialsSwitch);
  column->addLayout(switchRow);
  column->addSpacing(18);

  m_saveButton = new HomeSectionBusyButton(
      QStringLiteral("Save global setting"), materialIcon(QStringLiteral("save"), QColor::fromRgba(s.onPrimary), 18),
      QStringLiteral("Saving..."), m_formPage);
  m_saveButton->setObjectName(QStringLiteral("saveTelegramSettings"));
  m_saveButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(m_saveButton);

  connect(m_testButton, &QPushButton::clicked, this, [this] { testIngestServer(); });
  connect(m_saveButton, &QPushButton::clicked, this, [this] { saveTelegramSettings(); });
  // Switch toggles go through setShowCredentials, which also records the flag that
  // showsCredentials() reads.
  connect(m_credentialsSwitch, &HomeSectionSwitch::toggled, this, [this](bool on) { setShowCredentials(on); });

  // Starts with the credentials obscured and the switch off, then shows the spinner until the
  // first snapshot or error arrives.
  setShowCredentials(false);
  showPage(m_spinnerPage);
  // The listener starts last, after every field that fillForm writes exists.
  listen();
}

// The subscription is dropped first so no snapshot or error callback reaches the panel while it is
// torn down.
TelegramIngestSettingsPanel::~TelegramIngestSettingsPanel() {
  m_subscription.reset();
  // The typed credentials do not outlive the page.
  for (QLineEdit* field : {m_ingestUrl, m_cacheUrl, m_botToken, m_apiId, m_apiHash, m_session}) field->clear();
}

// Appends caption, field and, when `error` is non-null, a hidden error label to `column` in that
// order, all parented to `parent`. The field is named `name` and its error label `name` plus
// "Error" (e.g. "apiIdError"). The caption is the field's buddy, and its text is also the field's
// accessible name.
QLineEdit* TelegramIngestSettingsPanel::addField(QWidget* parent, QVBoxLayout* column, const QString& label,
                                                 const QString& name, QLabel** error) {
  auto* caption = mutedLabel(label, parent);
  column->addWidget(caption);
  column->addSpacing(4);
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setAccessibleName(label);
  caption->setBuddy(field);
  column->addWidget(field);
  // With a null `error`, no label is made and nothing is written through the pointer.
  if (error) {
    auto* text = new QLabel(parent);
    text->setObjectName(name + QStringLiteral("Error"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setFont(studioFont(12));
    text->setStyleSheet(QStringLiteral("background: transparent; color: %1; padding-top: 4px;")
                            .arg(QColor::fromRgba(kStudioColorScheme.error).name()));
    text->hide();
    column->addWidget(text);
    *error = text;
  }
  return field;
}

void TelegramIngestSettingsPanel::listen() {
  cloud::DocumentDatabase* database = documentDatabase();
  // Without a database no subscription is opened.
  if (!database) return;
  m_subscription = database->listenDocument(
      QString::fromLatin1(kTelegramSettingsPath), this,
      [this](const cloud::DocumentSnapshot& snapshot) {
        // Only the first snapshot fills the form; a missing document fills it from an empty
        // object.
        if (!m_loaded) fillForm(snapshot.exists ? snapshot.data : Value::object());
        // Every snapshot shows the form, so a delivery after an error replaces the error page.
        showPage(m_formPage);
      },
      [this](const cloud::CloudError&) { showPage(m_errorPage); });
}

void TelegramIngestSettingsPanel::showPage(QWidget* page) {
  // One of spinner, error text and form at a time; the card takes the height
  // of the one shown.
  for (QWidget* each : {m_spinnerPage, m_errorPage, m_formPage}) each->setVisible(each == page);
}

// Sets m_loaded first; that flag lets saving run and stops later snapshots from refilling the
// fields.
void TelegramIngestSettingsPanel::fillForm(const Value& stored) {
  m_loaded = true;
  const TelegramSettingsTexts texts = telegramSettingsFormTexts(stored);
  m_ingestUrl->setText(texts.ingestBaseUrl);
  m_cacheUrl->setText(texts.mediaCacheBaseUrl);
  m_botToken->setText(texts.botToken);
  m_apiId->setText(texts.apiId);
  m_apiHash->setText(texts.apiHash);
  m_session->setText(texts.sessionString);
}

// The six texts in the member order of TelegramSettingsTexts, because the braced initialization
// assigns them by position.
TelegramSettingsTexts TelegramIngestSettingsPanel::formTexts() const {
  return {m_ingestUrl->text(), m_cacheUrl->text(), m_botToken->text(),
          m_apiId->text(),     m_apiHash->text(),  m_session->text()};
}

QString TelegramIngestSettingsPanel::testResult() const {
  // isVisibleTo(this) tests the label's own visibility inside the panel, so the result is reported
  // even while the panel itself is hidden; a hidden label (no result yet, or a test running) gives
  // an empty string.
  return m_testResult->isVisibleTo(this) ? m_testResult->text() : QString();
}

// All three validators run and all three labels update before the result is combined, so every
// error shows at once rather than only the first.
bool TelegramIngestSettingsPanel::validateForm() {
  const std::optional<QString> ingest = validateServerUrl(m_ingestUrl->text());
  const std::optional<QString> cache = validateServerUrl(m_cacheUrl->text());
  const std::optional<QString> apiId = validateApiId(m_apiId->text());
  showError(m_ingestUrlError, ingest);
  showError(m_cacheUrlError, cache);
  showError(m_apiIdError, apiId);
  return !ingest && !cache && !apiId;
}

// The switch, echo mode and input hints are set together, so the three credential fields always
// match the switch.
void TelegramIngestSettingsPanel::setShowCredentials(bool show) {
  m_showCredentials = show;
  m_credentialsSwitch->setCheckedSilently(show);
  for (QLineEdit* field : {m_botToken, m_apiHash, m_session}) {
    field->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    field->setInputMethodHints(show ? kSecretHints : kSecretHints | Qt::ImhHiddenText);
  }
}

// The flag is the re-entry guard of the test, and the button shows the same busy state.
void TelegramIngestSettingsPanel::setTesting(bool testing) {
  m_testing = testing;
  m_testButton->setBusy(testing);
}

// The flag guards against a second save, and the button shows the same busy state.
void TelegramIngestSettingsPanel::setSaving(bool saving) {
  m_saving = saving;
  m_saveButton->setBusy(saving);
}

// An empty text hides the result label.
void TelegramIngestSettingsPanel::setTestResult(const QString& text) {
  m_testResult->setText(text);
  m_testResult->setVisible(!text.isEmpty());
}

QCoro::Task<void> TelegramIngestSettingsPanel::testIngestServer() {
  // A click while a test runs is ignored.
  if (m_testing) co_return;
  if (!validateForm()) co_return;
  const QString base = normalizeBaseUrl(m_ingestUrl->text());
  // An empty normalized URL reports the missing-URL text without sending any request.
  if (base.isEmpty()) {
    setTestResult(ingestServerUrlMissingText());
    co_return;
  }
  setTesting(true);
  // Clears the previous result, which hides the label while the check runs.
  setTestResult(QString());
  // The panel can be destroyed while the health check is awaited, so after the await it is reached
  // only through this guard.
  QPointer<TelegramIngestSettingsPanel> self(this);
  auto reading = checkIngestServerHealth(base);
  const bool healthy = co_await std::move(reading);
  if (!self) co_return;
  self->setTestResult(healthy ? ingestServerReachableText() : ingestServerUnreachableText());
  self->setTesting(false);
}

QCoro::Task<void> TelegramIngestSettingsPanel::saveTelegramSettings() {
  // Refused while a save runs, or before the first snapshot has filled the form.
  if (m_saving || !m_loaded) co_return;
  if (!validateForm()) co_return;
  // The message host is looked up before any await, while the panel surely exists; the message
  // still shows if the panel is gone but the host remains.
  QPointer<MessageBarHost> messages(MessageBarHost::of(this));
  setSaving(true);
  QString email;
  // The saved email stays empty when there is no identity client, no signed-in user or no email on
  // the user.
  if (cloud::IdentityClient* identity = identityClient()) {
    if (const cloud::UserPtr user = identity->currentUser()) email = user->email().value_or(QString());
  }
  const Value fields = telegramSettingsFields(formTexts(), email);
  QPointer<TelegramIngestSettingsPanel> self(this);
  QString outcome;
  try {
    cloud::DocumentDatabase* database = documentDatabase();
    // A missing database is thrown as a CloudError, so it ends in the same failure message as a
    // failed write.
    if (!database)
      throw cloud::CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("unavailable"),
                              QStringLiteral("The cloud database is not ready."));
    const QString path = QString::fromLatin1(kTelegramSettingsPath);
    // A merge write: stored fields that are not in `fields` are kept.
    const cloud::SetOptions merge{true};
    auto writing = database->setDocument(path, fields, merge);
    co_await std::move(writing);
    outcome = telegramSettingsSavedText();
  } catch (...) {
    outcome = telegramSettingsSaveFailedText(errorTextForm(std::current_exception()));
  }
  if (messages) messages->showMessage(outcome);
  // The busy state is cleared only if the panel still exists.
  if (self) self->setSaving(false);
}

}  // namespace velmora
