#include "accountactions.h"

#include <QtCore/QPointer>

#include "accountactiondialogs.h"
#include "cloudservices.h"
#include "devicestateerror.h"
#include "deviceremovalservice.h"
#include "devicetile.h"
#include "mediasave.h"
#include "messagebarhost.h"
#include "useraccountcard.h"
#include "useraccountpaths.h"
#include "useraccountwrites.h"

namespace velmora {

namespace {

enum class AccountWrite { block, unblock, remove };

// Runs one account write; a failure shows its text while the page is open,
// also when the card has gone meanwhile (the account deleted elsewhere).
QCoro::Task<void> runAccountWrite(QPointer<MessageBarHost> bar, QString accountPath, AccountWrite write,
                                  QString reason) {
  std::exception_ptr failure;
  try {
    cloud::DocumentDatabase* database = documentDatabase();
    if (!database) throw DeviceStateError(QStringLiteral("The cloud database is not ready."));
    // The task is made apart from the co_await: GCC 12 destroys the
    // temporaries of an awaited call twice when the awaited task fails.
    QCoro::Task<void> running = write == AccountWrite::remove ? deleteAccountAndDevices(*database, accountPath)
                                : updateAccountAndDevices(*database, accountPath,
                                                          write == AccountWrite::block ? blockFields(reason)
                                                                                       : unblockFields());
    co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && bar) bar->showMessage(describeSaveFailure(failure));
}

}  // namespace

QCoro::Task<void> blockAccount(UserAccountCard* card, QWidget* context) {
  const QPointer<MessageBarHost> bar(MessageBarHost::of(context));
  const QString accountPath = card->accountPath();
  auto reading = askBlockReason(context);
  const std::optional<QString> reason = co_await std::move(reading);
  if (!reason) co_return;
  QCoro::Task<void> writing = runAccountWrite(bar, accountPath, AccountWrite::block, *reason);
  co_await std::move(writing);
}

QCoro::Task<void> unblockAccount(UserAccountCard* card) {
  const QPointer<MessageBarHost> bar(MessageBarHost::of(card));
  const QString accountPath = card->accountPath();
  const QString noReason;
  QCoro::Task<void> writing = runAccountWrite(bar, accountPath, AccountWrite::unblock, noReason);
  co_await std::move(writing);
}

QCoro::Task<void> deleteAccount(UserAccountCard* card, QWidget* context) {
  const QPointer<MessageBarHost> bar(MessageBarHost::of(context));
  const QString accountPath = card->accountPath();
  const QString text =
      QStringLiteral("Remove ") + card->displayName() + QStringLiteral(" and all linked devices from admin list?");
  const QString title = QStringLiteral("Delete account");
  const QString action = QStringLiteral("Delete");
  auto asking = askConfirmation(context, title, text, action);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed) co_return;
  const QString noReason;
  QCoro::Task<void> writing = runAccountWrite(bar, accountPath, AccountWrite::remove, noReason);
  co_await std::move(writing);
}

QCoro::Task<void> removeDevice(DeviceTile* tile, QWidget* context) {
  // The outcome goes to the page's bar, not through the tile: a release that
  // lands takes the device out of the roster stream, and that delivery may
  // delete the tile before the commit's reply arrives.
  const QPointer<MessageBarHost> bar(MessageBarHost::of(context));
  const QString accountId = documentIdOf(tile->accountPath());
  const RosterDevice device = tile->device();
  const QString title = QStringLiteral("Remove device");
  const QString question = QStringLiteral("This device will be logged out/blocked.");
  const QString action = QStringLiteral("Remove");
  auto asking = askConfirmation(context, title, question, action);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed) co_return;

  std::exception_ptr failure;
  bool released = false;
  try {
    cloud::IdentityClient* identity = identityClient();
    cloud::DocumentDatabase* database = documentDatabase();
    if (!identity || !database) throw DeviceStateError(QString::fromLatin1(kAdministratorRequiredText));
    // Made apart from the co_await: GCC 12 destroys the temporaries of an
    // awaited call twice when the awaited task fails.
    QCoro::Task<bool> running = removeDeviceAsAdmin(accountId, *identity, *database, device);
    released = co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!bar) co_return;
  if (failure) {
    bar->showMessage(describeSaveFailure(failure));
  } else {
    bar->showMessage(released ? QStringLiteral("Device removed.")
                              : QStringLiteral("This device session changed. Review the current devices and try again."));
  }
}

}  // namespace velmora
