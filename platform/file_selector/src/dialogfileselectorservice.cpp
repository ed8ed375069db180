#include "dialogfileselectorservice.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

#include <qcoro/qcorosignal.h>

#include "veneer/binding.h"

namespace file_selector {

QStringList nameFiltersFor(const QList<TypeGroup>& acceptedTypes) {
  QStringList filters;
  for (const TypeGroup& group : acceptedTypes) {
    QStringList patterns;
    for (const QString& extension : group.extensions) {
      QString bare = extension;
      while (bare.startsWith(QLatin1Char('.'))) bare.remove(0, 1);
      if (!bare.isEmpty()) patterns << QStringLiteral("*.") + bare;
    }
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    filters << QStringLiteral("%1 (%2)").arg(group.label.isEmpty() ? QStringLiteral("Files") : group.label,
                                             patterns.join(QLatin1Char(' ')));
  }
  return filters;
}

QString DialogFileSelectorService::startFolder() const {
  if (!m_lastFolder->isEmpty() && QFileInfo(*m_lastFolder).isDir()) return *m_lastFolder;
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return QDir::homePath();
}

namespace {

// The dialog over the console: modal to its window, no minimise or maximise
// button, wide enough for the detail columns, each column as wide as what it
// shows and the name taking the rest.
void fitDialog(QFileDialog* dialog, QWidget* window) {
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setViewMode(QFileDialog::Detail);
  QSize size(860, 520);
  if (window) size = size.boundedTo(window->size() - QSize(40, 40));
  dialog->resize(size.expandedTo(dialog->minimumSizeHint()));
  if (auto* details = dialog->findChild<QTreeView*>()) {
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

}  // namespace

QCoro::Task<std::optional<QString>> DialogFileSelectorService::openFile(const QString& confirmButtonText,
                                                                         const QList<TypeGroup>& acceptedTypes) {
  if (qEnvironmentVariableIsSet("VELMORA_FILE_SELECTOR_PICK")) {
    const QString pick = qEnvironmentVariable("VELMORA_FILE_SELECTOR_PICK");
    co_return pick.isEmpty() ? std::nullopt : std::optional<QString>(pick);
  }

  QWidget* view = veneer::Binding::ensureInitialized().viewWidget();
  QPointer<QFileDialog> dialog = new QFileDialog(view ? view->window() : nullptr);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  if (!confirmButtonText.isEmpty()) dialog->setLabelText(QFileDialog::Accept, confirmButtonText);
  const QStringList filters = nameFiltersFor(acceptedTypes);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  dialog->setDirectory(startFolder());
  // Kept apart from the service: the wait below may outlive it.
  const std::shared_ptr<QString> lastFolder = m_lastFolder;
  QPointer<QWidget> window = view ? view->window() : nullptr;
  // The control that opened the dialog ("Choose image"), to have the focus
  // again when it closes.
  QPointer<QWidget> opener = QApplication::focusWidget();
  if (opener && opener->window() != window) opener = nullptr;
  fitDialog(dialog, window);
  dialog->open();
  if (window) {
    const QRect frame = dialog->frameGeometry();
    dialog->move(window->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
  }

  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  // The window system does not always give the console's window the focus
  // back when the dialog goes (on X11 the dialog's focus may fall to the
  // root window), and a popup of the dialog (its file name completer) that
  // was open at the Return keeps Qt from making the window active again even
  // when it has the focus: without either the window takes no keys until it
  // is activated once more. So it is asked for, set right once the events of
  // the close have run, and the focus goes back to where it was.
  if (window && window->isVisible()) {
    const auto settle = [window, opener] {
      if (!window || !window->isVisible()) return;
      if (!QApplication::activeWindow() && QGuiApplication::focusWindow() == window->windowHandle()) {
        QApplication::setActiveWindow(window);
      }
      if (opener && opener->isVisible() && opener->isEnabled()) opener->setFocus(Qt::OtherFocusReason);
    };
    window->activateWindow();
    settle();
    QMetaObject::invokeMethod(window, settle, Qt::QueuedConnection);
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, window, settle, Qt::SingleShotConnection);
  }
  if (!dialog) co_return std::nullopt;
  std::optional<QString> chosen;
  if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
    chosen = dialog->selectedFiles().constFirst();
    *lastFolder = QFileInfo(*chosen).absolutePath();
  }
  dialog->deleteLater();
  co_return chosen;
}

}  // namespace file_selector
