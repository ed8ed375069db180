#include "dialogfileselectorservice.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFileDialog>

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
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();

  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  if (!dialog) co_return std::nullopt;
  std::optional<QString> chosen;
  if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().constFirst();
  dialog->deleteLater();
  co_return chosen;
}

}  // namespace file_selector
