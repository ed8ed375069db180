#pragma once
// The genre chooser's drop-down: an outlined field "Add genre" with the hint
// "Choose genre". It never shows a chosen value: choosing an entry hands its
// text on, and the chosen genre leaves the options. Entries are drawn with
// "Padauk" as font fallback, Myanmar-script names with a line height of 1.55.

#include <functional>

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

class QComboBox;

namespace velmora {

class GenreDropdown final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GenreDropdown)

public:
  // Item data role holding an entry's line height (1.55 or 1.0).
  static constexpr int kLineHeightRole = Qt::UserRole + 1;

  GenreDropdown(QStringList options, std::function<void(const QString&)> onChoose, QWidget* parent = nullptr);

  // Replaces the options (repeats are shown once, in first-seen order).
  void setOptions(const QStringList& options);
  QStringList entries() const;
  QComboBox* comboBox() const { return m_combo; }

private:
  std::function<void(const QString&)> m_onChoose;
  QComboBox* m_combo = nullptr;
};

}  // namespace velmora
