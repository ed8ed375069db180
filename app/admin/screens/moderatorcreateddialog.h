#pragma once
// The modal dialog shown after a moderator account was created: its e-mail,
// account id and the one-time password setup link, with "Copy setup link"
// and "Done".

#include <QtWidgets/QDialog>

#include "studioclient.h"

class QLabel;
class QPushButton;

namespace velmora {

class ModeratorCreatedDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ModeratorCreatedDialog)

public:
  ModeratorCreatedDialog(CreatedModerator created, QWidget* parent);

  const CreatedModerator& created() const { return m_created; }
  QPushButton* copyButton() const { return m_copy; }
  QPushButton* doneButton() const { return m_done; }

private:
  CreatedModerator m_created;
  QPushButton* m_copy = nullptr;
  QPushButton* m_done = nullptr;
};

// Puts the created account's setup link on the system clipboard as plain
// text, then closes the dialog when it is still open. Shows no message.
void copySetupLink(const CreatedModerator& created, QDialog* dialog);

}  // namespace velmora
