#pragma once
// The file-selector service over a (non-native) QFileDialog.

#include "file_selector.h"

namespace file_selector {

// The dialog's name filters, one per group: "Images (*.jpg *.png)".
QStringList nameFiltersFor(const QList<TypeGroup>& acceptedTypes);

class DialogFileSelectorService final : public FileSelectorService {
public:
  QCoro::Task<std::optional<QString>> openFile(const QString& confirmButtonText,
                                                const QList<TypeGroup>& acceptedTypes) override;
};

}  // namespace file_selector
