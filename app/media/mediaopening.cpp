/*
 * Numbers the opens of the media form with a counter kept as a dynamic Qt property on the console
 * state, and runs one open's read and form fill. A caller takes a number from beginMediaOpen
 * before starting fetchAndOpenMedia. Any later beginMediaOpen or dropPendingMediaOpens raises the
 * counter, so the earlier open fails isCurrentMediaOpen when its reply arrives and is discarded.
 */
#include "mediaopening.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include "cloud/errors.h"
#include "core/errors.h"
#include "core/studioclient.h"
#include "core/studioconsolestate.h"
#include "mediadocument.h"

namespace velmora {

namespace {

// Kept on the console state itself, which outlives every page and editor.
constexpr const char* kGenerationProperty = "velmoraMediaOpenGeneration";

quint64 generationOf(const StudioConsoleState& console) {
  // An unset property gives an invalid QVariant, whose toULongLong is 0, so the first open is
  // numbered 1.
  return console.property(kGenerationProperty).toULongLong();
}

}  // namespace

QString couldNotOpenMediaText() { return QStringLiteral("Could not open this media item: "); }

QString errorTextForm(std::exception_ptr error) {
  if (!error) return QString();
  try {
    std::rethrow_exception(error);
  } catch (const MessageError& e) {
    return e.message();
  } catch (const cloud::CloudError& e) {
    return QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("Unknown error");
}

quint64 beginMediaOpen(StudioConsoleState& console) {
  const quint64 next = generationOf(console) + 1;
  console.setProperty(kGenerationProperty, QVariant::fromValue(next));
  return next;
}

void dropPendingMediaOpens(StudioConsoleState& console) { beginMediaOpen(console); }

bool isCurrentMediaOpen(const StudioConsoleState& console, quint64 generation) {
  return generationOf(console) == generation;
}

QCoro::Task<void> fetchAndOpenMedia(StudioConsoleState& console, std::shared_ptr<ConsoleView> view, QString id,
                                    quint64 generation, std::function<void()> refresh) {
  QPointer<StudioConsoleState> state(&console);
  // Evaluated only after the read resumes. By then the console may be destroyed (the QPointer
  // turns null) or unmounted, the view hidden, or a newer open begun.
  const auto stillWanted = [&] {
    return state && state->mounted() && view->isShown() && isCurrentMediaOpen(*state, generation);
  };
  Value record;
  std::exception_ptr failure;
  try {
    auto reading = fetchMediaItem(id);
    record = co_await std::move(reading);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!stillWanted()) co_return;
  if (failure) {
    view->showMessage(couldNotOpenMediaText() + errorTextForm(failure));
    co_return;
  }
  fillMediaForm(*state, id, record.is_object() ? record : Value::object());
  if (refresh) refresh();
}

}  // namespace velmora
