#pragma once
// The dialogs of the account and device actions. Each opens window-modal
// over the window of `context` and is awaited without a nested event loop.

#include <optional>

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmora {

// "Block user": the reason field "Reason shown in user app", prefilled with
// "Your account has been blocked. Please contact support."; "Block" gives the
// field's text (untrimmed), "Cancel" or closing the dialog none.
QCoro::Task<std::optional<QString>> askBlockReason(QWidget* context);

// A title, a text, "Cancel" and a filled confirm button: true only for the
// confirm button.
QCoro::Task<bool> askConfirmation(QWidget* context, QString title, QString text, QString confirmLabel);

}  // namespace velmora
