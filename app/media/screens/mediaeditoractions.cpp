#include "mediaeditoractions.h"

#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "file_selector/file_selector.h"
#include "imagepicking.h"
#include "mediadocument.h"
#include "mediaeditorform.h"
#include "mediaeditorview.h"
#include "mediaform.h"
#include "mediaformedits.h"
#include "mediaopening.h"
#include "mediasave.h"
#include "studioconsolestate.h"
#include "veneer/binding.h"

namespace velmora {

namespace {

constexpr int kScrollAnimationMs = 250;

void refreshPage(const SectionBodyContext& context) {
  if (context.refresh) context.refresh({});
}

// The editor of the section page that holds `context.context` (the section's
// body, or any widget of it such as the library).
MediaEditorForm* editorOf(const SectionBodyContext& context) {
  for (QWidget* w = context.context; w; w = w->parentWidget()) {
    if (auto* form = qobject_cast<MediaEditorForm*>(w)) return form;
    if (auto* form = w->findChild<MediaEditorForm*>()) return form;
  }
  return nullptr;
}

std::shared_ptr<MediaEditorView> viewOf(const SectionBodyContext& context) {
  return std::make_shared<MediaEditorView>(context.state, context.context, editorOf(context), context.refresh);
}

file_selector::FileSelectorService* fileSelector() {
  if (!veneer::Binding::isInitialized()) return nullptr;
  return veneer::Binding::ensureInitialized().serviceAs<file_selector::FileSelectorService>(
      QString::fromLatin1(file_selector::kPluginName));
}

}  // namespace

void addGenre(const SectionBodyContext& context, const QString& text) {
  if (!context.state || !addSelectedGenre(*context.state, text)) return;
  refreshPage(context);
}

void removeGenre(const SectionBodyContext& context, const QString& genre) {
  if (!context.state) return;
  removeSelectedGenre(*context.state, genre);
  refreshPage(context);
}

void setSeriesStatus(const SectionBodyContext& context, const std::optional<QString>& status) {
  if (!context.state) return;
  setFormSeriesStatus(*context.state, status);
  refreshPage(context);
}

void changeMediaType(const SectionBodyContext& context, const QString& type) {
  if (!context.state) return;
  changeFormMediaType(*context.state, type);
  refreshPage(context);
}

void resetMediaForm(const SectionBodyContext& context) {
  if (!context.state) return;
  dropPendingMediaOpens(*context.state);
  resetMediaForm(*context.state);
}

void cancelMediaEditing(const SectionBodyContext& context) {
  resetMediaForm(context);
  refreshPage(context);
}

void checkTelegramLink(const SectionBodyContext& context) {
  if (!context.state) return;
  auto view = viewOf(context);
  // The fields show their new texts by themselves; a page refresh would
  // reload the library and drop the pages loaded with "Load more results".
  applyTelegramLinkFields(*context.state, *view);
}

void saveMediaFromEditor(const SectionBodyContext& context, MediaEditorForm* form) {
  if (!context.state) return;
  StudioConsoleState& console = *context.state;
  if (console.mediaSaving || !console.cloudReady()) return;
  // The draft being saved wins over an item whose reply has not come yet.
  dropPendingMediaOpens(console);
  auto view = std::make_shared<MediaEditorView>(&console, context.context, form, context.refresh);
  // Runs to its end by itself; it reports its own outcome.
  QCoro::Task<void> save = runMediaSaveAction(console, std::move(view));
  Q_UNUSED(save);
}

void pickPosterImage(const SectionBodyContext& context) {
  if (!context.state) return;
  // No page refresh: the poster field follows posterBase64 by itself.
  QCoro::Task<void> pick = pickAndOptimizeImage(fileSelector(), viewOf(context), context.state->posterBase64);
  Q_UNUSED(pick);
}

QCoro::Task<void> fetchAndOpenMedia(const SectionBodyContext& context, const QString& id) {
  if (!context.state) co_return;
  StudioConsoleState& console = *context.state;
  const quint64 generation = beginMediaOpen(console);
  // Everything the read needs is made here, before the first wait: `context`
  // may be gone by the time it resumes, and GCC 12 mishandles temporaries
  // inside a co_await expression.
  std::shared_ptr<ConsoleView> view = viewOf(context);
  const RefreshAction refresh = context.refresh;
  std::function<void()> refreshAfterFill = [refresh] {
    if (refresh) refresh({});
  };
  QCoro::Task<void> open = fetchAndOpenMedia(console, std::move(view), id, generation, std::move(refreshAfterFill));
  co_await std::move(open);
}

void openMediaForEditing(const SectionBodyContext& context, const QString& id, const cloud::Value& item) {
  if (!context.state || context.state->mediaSaving) return;
  StudioConsoleState& console = *context.state;
  if (item.is_object() && item.contains("posterBase64")) {
    dropPendingMediaOpens(console);
    fillMediaForm(console, id, item);
  } else {
    QCoro::Task<void> open = fetchAndOpenMedia(context, id);
    Q_UNUSED(open);
  }
  refreshPage(context);
  QPointer<MediaEditorForm> editor(editorOf(context));
  if (editor) {
    QTimer::singleShot(0, editor, [editor] {
      if (editor) scrollEditorIntoView(editor);
    });
  }
}

void scrollEditorIntoView(QWidget* editor) {
  if (!editor || !editor->isVisible()) return;
  for (QWidget* w = editor->parentWidget(); w; w = w->parentWidget()) {
    auto* scroll = qobject_cast<QScrollArea*>(w);
    if (!scroll || !scroll->widget()) continue;
    QScrollBar* bar = scroll->verticalScrollBar();
    const int top = editor->mapTo(scroll->widget(), QPoint(0, 0)).y();
    const int viewport = scroll->viewport()->height();
    const int bottom = top + editor->height();
    int target = bar->value();
    if (top < bar->value()) {
      target = top;
    } else if (bottom > bar->value() + viewport) {
      target = qMin(top, bottom - viewport);
    }
    target = qBound(bar->minimum(), target, bar->maximum());
    if (target == bar->value()) continue;
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(kScrollAnimationMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  }
}

}  // namespace velmora
