/*
 * Builds the two window-modal dialogs of the account actions and awaits them as coroutines.
 * makeDialog lays out a shared frame (a heading, a content column the caller fills, Cancel and a
 * confirm button) and hands back the parts. The caller adds its own widgets, then runDialog opens
 * the dialog through openConsoleDialog and suspends until QDialog::finished delivers the result
 * code. askBlockReason reads its answer from a shared copy of the field's text, because the field
 * goes away with the dialog.
 */
#include "accountactiondialogs.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "consoledialog.h"
#include "studiotheme.h"
#include "useraccountwrites.h"

namespace velmora {

namespace {

// The pieces of a frame that callers still need: the dialog that owns every widget, the column for
// their own widgets, and the confirm button.
struct DialogParts {
  QDialog* dialog = nullptr;
  QVBoxLayout* content = nullptr;
  QPushButton* confirm = nullptr;
};

DialogParts makeDialog(QWidget* context, const QString& objectName, const QString& title,
                       const QString& confirmLabel) {
  // A null context gives a dialog without a parent window.
  QWidget* window = context ? context->window() : nullptr;
  auto* dialog = new QDialog(window);
  dialog->setObjectName(objectName);
  dialog->setWindowTitle(title);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setMinimumWidth(420);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(16);
  auto* heading = new QLabel(title, dialog);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  heading->setTextFormat(Qt::PlainText);
  heading->setFont(studioFont(22));
  column->addWidget(heading);
  auto* content = new QVBoxLayout;
  content->setSpacing(8);
  column->addLayout(content);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("dialogCancel"));
  cancel->setProperty("variant", QStringLiteral("text"));
  // Neither button is auto-default, so the dialog gets no default button for Return to press.
  cancel->setAutoDefault(false);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  actions->addWidget(cancel);
  auto* confirm = new QPushButton(confirmLabel, dialog);
  confirm->setObjectName(QStringLiteral("dialogConfirm"));
  confirm->setAutoDefault(false);
  // Only this button accepts; Cancel and closing the window both reject, so QDialog::Accepted
  // means the confirm button was pressed.
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  actions->addWidget(confirm);
  column->addLayout(actions);
  return {dialog, content, confirm};
}

// Opens the dialog and answers its result once it closes. The dialog is
// deleted only after that: deleting it on close would drop the queued
// resumption of the awaiting coroutine.
QCoro::Task<int> runDialog(QDialog* dialog) {
  openConsoleDialog(dialog);
  const int result = co_await qCoro(dialog, &QDialog::finished);
  dialog->deleteLater();
  co_return result;
}

}  // namespace

QCoro::Task<std::optional<QString>> askBlockReason(QWidget* context) {
  DialogParts parts = makeDialog(context, QStringLiteral("blockUserDialog"), QStringLiteral("Block user"),
                                 QStringLiteral("Block"));
  auto* label = new QLabel(QStringLiteral("Reason shown in user app"), parts.dialog);
  label->setTextFormat(Qt::PlainText);
  parts.content->addWidget(label);
  // The text holder lives as long as the dialog.
  auto* reason = new QPlainTextEdit(parts.dialog);
  reason->setObjectName(QStringLiteral("blockReasonField"));
  reason->setAccessibleName(QStringLiteral("Reason shown in user app"));
  // The prefill is the Latin-1 constant kDefaultBlockReason; the user may edit or clear it.
  reason->setPlainText(QString::fromLatin1(kDefaultBlockReason));
  reason->setTabChangesFocus(true);
  reason->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The field's height spans two to four text lines plus 24 pixels; with a 16-pixel line spacing
  // that is 56 to 88 pixels.
  const int line = reason->fontMetrics().lineSpacing();
  reason->setMinimumHeight(2 * line + 24);
  reason->setMaximumHeight(4 * line + 24);
  parts.content->addWidget(reason);

  // The field's text, kept apart from the text holder, which goes with the dialog.
  auto text = std::make_shared<QString>(reason->toPlainText());
  // The connection's context object is the field, so the connection ends when the field is
  // deleted. The shared string outlives it in the lambda and the coroutine frame.
  QObject::connect(reason, &QPlainTextEdit::textChanged, reason, [reason, text] { *text = reason->toPlainText(); });
  auto reading = runDialog(parts.dialog);
  const int result = co_await std::move(reading);
  // A reject gives no reason. An accept gives the text exactly as typed, which may be empty.
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *text;
}

// The strings are taken by value so that they stay in the coroutine frame across the suspension.
QCoro::Task<bool> askConfirmation(QWidget* context, QString title, QString text, QString confirmLabel) {
  DialogParts parts = makeDialog(context, QStringLiteral("confirmDialog"), title, confirmLabel);
  auto* body = new QLabel(text, parts.dialog);
  body->setObjectName(QStringLiteral("dialogText"));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  parts.content->addWidget(body);
  auto reading = runDialog(parts.dialog);
  const int result = co_await std::move(reading);
  co_return result == QDialog::Accepted;
}

}  // namespace velmora
