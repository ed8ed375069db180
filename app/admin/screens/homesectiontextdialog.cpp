/*
 * A modal dialog that edits one line of text and hands it to an asynchronous save action supplied
 * by the caller. runSave is the only path to a save, reached from both the Save button and Return
 * in the field. The m_saving flag, set through setSaving, gates a repeated save, disables both
 * buttons and makes reject ignore Escape until the save ends. promptForText creates the dialog
 * over a context widget, opens it, waits for its finished signal and then schedules its deletion.
 */
#include "homesectiontextdialog.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "consoledialog.h"
#include "mediasave.h"
#include "messagebarhost.h"
#include "studiotheme.h"

namespace velmora {

HomeSectionTextDialog::HomeSectionTextDialog(const QString& title, const QString& initial, TextSaveAction save,
                                             QWidget* parent)
    : QDialog(parent), m_save(std::move(save)) {
  setObjectName(QStringLiteral("homeSectionTextDialog"));
  setWindowTitle(title);
  setModal(true);
  setMinimumWidth(380);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(16);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  heading->setFont(studioFont(20, QFont::Bold));
  column->addWidget(heading);
  m_field = new QLineEdit(initial, this);
  m_field->setObjectName(QStringLiteral("dialogText"));
  m_field->setAccessibleName(title);
  column->addWidget(m_field);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setProperty("variant", QStringLiteral("text"));
  m_saveButton = new QPushButton(QStringLiteral("Save"), this);
  m_saveButton->setProperty("variant", QStringLiteral("text"));
  // Neither button is auto-default, so Return in the field is handled through returnPressed below
  // rather than as a default-button click.
  m_saveButton->setAutoDefault(false);
  m_cancel->setAutoDefault(false);
  actions->addWidget(m_cancel);
  actions->addWidget(m_saveButton);
  column->addLayout(actions);

  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The returned task is not awaited here; the save runs on from the click and finishes in runSave
  // itself.
  connect(m_saveButton, &QPushButton::clicked, this, [this] { runSave(); });
  connect(m_field, &QLineEdit::returnPressed, this, [this] { runSave(); });
  m_field->setFocus(Qt::OtherFocusReason);
}

HomeSectionTextDialog::~HomeSectionTextDialog() = default;

void HomeSectionTextDialog::setSaving(bool saving) {
  m_saving = saving;
  m_cancel->setEnabled(!saving);
  m_saveButton->setEnabled(!saving);
  m_saveButton->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save"));
}

QCoro::Task<void> HomeSectionTextDialog::runSave() {
  // A second click or Return while a save is still pending does nothing.
  if (m_saving) co_return;
  setSaving(true);
  // The dialog or its page can be destroyed while the save is awaited; these pointers become null
  // then and are checked after resuming.
  QPointer<HomeSectionTextDialog> self(this);
  QPointer<QWidget> page(parentWidget());
  // The exception is kept and handled after the try block, so the failure path runs outside the
  // catch handler.
  std::exception_ptr failure;
  try {
    const QString text = m_field->text().trimmed();
    // The text is trimmed first, so "  Home  " is saved as "Home".
    auto writing = m_save(text);
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (page) {
      // The failure is reported in the message bar of the page that owns the dialog, not in the
      // dialog itself.
      if (MessageBarHost* host = MessageBarHost::of(page)) host->showMessage(describeSaveFailure(failure));
    }
    if (self) self->setSaving(false);
    co_return;
  }
  // Closes only a dialog that still exists and is still shown.
  if (self && self->isVisible()) self->accept();
}

void HomeSectionTextDialog::reject() {
  // Blocks Escape and the window's close while a save runs; Cancel is already disabled then.
  if (!m_saving) QDialog::reject();
}

QCoro::Task<void> promptForText(QWidget* context, QString initial, TextSaveAction save, QString title) {
  if (!context) co_return;
  // Held by QPointer because the parent can delete the dialog before it finishes.
  QPointer<HomeSectionTextDialog> dialog = new HomeSectionTextDialog(title, initial, std::move(save), context);
  openConsoleDialog(dialog);
  dialog->field()->setFocus(Qt::OtherFocusReason);
  co_await qCoro(dialog.data(), &QDialog::finished);
  // deleteLater, because this resumes from inside the dialog's own finished signal.
  if (dialog) dialog->deleteLater();
}

}  // namespace velmora
