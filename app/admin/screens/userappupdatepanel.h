#pragma once
// The updates section: the user app's update notice (switches, version and
// build, one download link per platform, the legacy link and release notes),
// filled from `app_settings/user_app_update` when its page opens and the
// document exists, and saved through the document writer.

#include <memory>

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

#include "cloud/database.h"
#include "sectionbodies.h"
#include "userappupdate.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class UserAppUpdateSwitchRow;

class UserAppUpdatePanel final : public QFrame, public SectionBody {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(UserAppUpdatePanel)

public:
  // Follows the settings document on the process-wide database unless a test
  // gives `database`.
  UserAppUpdatePanel(const SectionBodyContext& context, QWidget* parent, cloud::DocumentDatabase* database = nullptr);
  ~UserAppUpdatePanel() override;

  void refreshSectionBody(const SectionBodyContext& context) override { m_context = context; }

  const UserAppUpdateFormState& formState() const { return m_form; }
  UserAppUpdateSwitchRow* enabledSwitch() const { return m_enabled; }
  UserAppUpdateSwitchRow* requiredSwitch() const { return m_required; }
  QPushButton* saveButton() const { return m_save; }
  // The input bound to a console text field (by its accessible name, the label).
  QLineEdit* lineEdit(const QString& label) const;
  QPlainTextEdit* notesEdit() const { return m_notes; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void onSnapshot(const cloud::DocumentSnapshot& snapshot);
  void save();
  QLineEdit* addLineField(QWidget* parent, const QString& label, TextField& field, const QString& hint,
                          Qt::InputMethodHints hints);
  void fitNotesHeight();

  SectionBodyContext m_context;
  UserAppUpdateFormState m_form;
  UserAppUpdateSwitchRow* m_enabled = nullptr;
  UserAppUpdateSwitchRow* m_required = nullptr;
  QPlainTextEdit* m_notes = nullptr;
  QPushButton* m_save = nullptr;
  cloud::SubscriptionPtr m_stream;
};

}  // namespace velmora
