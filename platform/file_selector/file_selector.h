#pragma once
// The file-selector plugin's service ("FileSelectorWindows"): pick one file.
// The application finds it through the engine binding by that registrar name.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

namespace file_selector {

inline constexpr const char* kPluginName = "FileSelectorWindows";

struct TypeGroup {
  QString label;            // "Images"
  QStringList extensions;   // {"jpg", "png", ...}
};

class FileSelectorService {
public:
  virtual ~FileSelectorService() = default;
  // The chosen file's path, or none when the user cancelled.
  virtual QCoro::Task<std::optional<QString>> openFile(const QString& confirmButtonText,
                                                        const QList<TypeGroup>& acceptedTypes) = 0;
};

}  // namespace file_selector
