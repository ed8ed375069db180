#pragma once
// The settings section's panel: the service-wide Telegram ingest settings
// (app_settings/telegram), filled once from the stored document, saved with a
// merge write, and the ingest server's connection test. The panel owns all of
// its state, its text fields included; they end with the page.
//
// The bot token, API hash and session string stay obscured until "Show
// Telegram credentials" is on, with input suggestions off, and are cleared
// when the panel ends.

#include <QtWidgets/QFrame>

#include <qcoro/qcorotask.h>

#include "cloud/subscription.h"
#include "telegramingestsettings.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace velmora {

class HomeSectionBusyButton;
class HomeSectionSwitch;

class TelegramIngestSettingsPanel final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TelegramIngestSettingsPanel)

public:
  explicit TelegramIngestSettingsPanel(QWidget* parent = nullptr);
  ~TelegramIngestSettingsPanel() override;

  bool isLoaded() const { return m_loaded; }
  bool isSaving() const { return m_saving; }
  bool isTesting() const { return m_testing; }
  bool showsCredentials() const { return m_showCredentials; }
  QString testResult() const;

  // The two actions of the form.
  QCoro::Task<void> testIngestServer();
  QCoro::Task<void> saveTelegramSettings();

  // The form's six texts now.
  TelegramSettingsTexts formTexts() const;

private:
  void listen();
  void showPage(QWidget* page);
  void fillForm(const Value& stored);
  bool validateForm();
  void setShowCredentials(bool show);
  void setTesting(bool testing);
  void setSaving(bool saving);
  void setTestResult(const QString& text);
  QLineEdit* addField(QWidget* parent, QVBoxLayout* column, const QString& label, const QString& name,
                      QLabel** error);

  QWidget* m_spinnerPage = nullptr;
  QWidget* m_errorPage = nullptr;
  QWidget* m_formPage = nullptr;

  QLineEdit* m_ingestUrl = nullptr;
  QLineEdit* m_cacheUrl = nullptr;
  QLineEdit* m_botToken = nullptr;
  QLineEdit* m_apiId = nullptr;
  QLineEdit* m_apiHash = nullptr;
  QLineEdit* m_session = nullptr;
  QLabel* m_ingestUrlError = nullptr;
  QLabel* m_cacheUrlError = nullptr;
  QLabel* m_apiIdError = nullptr;
  QLabel* m_testResult = nullptr;
  HomeSectionBusyButton* m_testButton = nullptr;
  HomeSectionBusyButton* m_saveButton = nullptr;
  HomeSectionSwitch* m_credentialsSwitch = nullptr;

  cloud::SubscriptionPtr m_subscription;
  bool m_loaded = false;
  bool m_saving = false;
  bool m_testing = false;
  bool m_showCredentials = false;
};

}  // namespace velmora
