#pragma once
// The actions of the account cards and device tiles. None refreshes anything:
// the live queries show the new state once the database reports it. A failed
// block, unblock or delete shows the save-failure text in the page's message
// bar; a release shows its outcome there. Both reach the bar while the page
// is open, also when the card or tile has left the list meanwhile.

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmora {

class DeviceTile;
class UserAccountCard;

// The "Block user" dialog, then the block write.
QCoro::Task<void> blockAccount(UserAccountCard* card, QWidget* context);
// The unblock write, without a dialog.
QCoro::Task<void> unblockAccount(UserAccountCard* card);
// The "Delete account" dialog, then the deletion.
QCoro::Task<void> deleteAccount(UserAccountCard* card, QWidget* context);
// The "Remove device" dialog, the release as administrator, the outcome's bar.
QCoro::Task<void> removeDevice(DeviceTile* tile, QWidget* context);

}  // namespace velmora
