#pragma once
// The file-selector service over a QFileDialog: the system's own open-file
// dialog on Windows, Qt's widget dialog elsewhere (systemdialog.h); the same
// start folder and filter either way.

#include <memory>

#include "file_selector.h"

namespace file_selector {

// The dialog's name filters, one per group: "Images (*.jpg *.png)".
QStringList nameFiltersFor(const QList<TypeGroup>& acceptedTypes);

// The dialog opens in the folder of the last file chosen in this run, else in
// the user's pictures folder, else in the home folder.
class DialogFileSelectorService final : public FileSelectorService {
public:
  QCoro::Task<std::optional<QString>> openFile(const QString& confirmButtonText,
                                                const QList<TypeGroup>& acceptedTypes) override;

private:
  QString startFolder() const;

  std::shared_ptr<QString> m_lastFolder = std::make_shared<QString>();
};

}  // namespace file_selector
