#pragma once
// Opening a stored media item in the editor: the single-item read, the fill
// of the form and the text of a failed open. Opens are counted per console so
// that a reply that arrives after the form moved on (another open, a reset,
// "Cancel", a save) is dropped instead of overwriting the form.

#include <exception>
#include <functional>
#include <memory>

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "consoleview.h"

namespace velmora {

class StudioConsoleState;

// "Could not open this media item: "
QString couldNotOpenMediaText();

// The text form of an error: the message of the console's own errors, the
// code and message of a cloud error, else what() of the error.
QString errorTextForm(std::exception_ptr error);

// Starts a new open of the form and answers its number; every open that is
// still waiting for its reply becomes stale.
quint64 beginMediaOpen(StudioConsoleState& console);
// Makes every open that is still waiting for its reply stale.
void dropPendingMediaOpens(StudioConsoleState& console);
// Whether `generation` is still the console's newest open.
bool isCurrentMediaOpen(const StudioConsoleState& console, quint64 generation);

// Reads the item `id` through the studio back-end and fills the form with it
// (fillMediaForm, which skips while a save runs), then runs `refresh` so that
// the open page shows it. A failure shows "Could not open this media item: "
// and the error's text in a 4-second bar. Nothing happens when the console is
// gone or the open `generation` is stale by the time the reply arrives.
// Never throws.
QCoro::Task<void> fetchAndOpenMedia(StudioConsoleState& console, std::shared_ptr<ConsoleView> view, QString id,
                                    quint64 generation, std::function<void()> refresh);

}  // namespace velmora
