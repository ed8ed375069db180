#pragma once
// The row of one device of an account: kind icon, label, hash, last-seen day
// and "kicked" marker, and the "Remove device" button.

#include <QtWidgets/QWidget>

#include "rosterdevice.h"

class QLabel;
class QPushButton;

namespace velmora {

class UserLineLabel;

class DeviceTile final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DeviceTile)

public:
  DeviceTile(QString accountPath, RosterDevice device, QWidget* parent = nullptr);

  const QString& accountPath() const { return m_accountPath; }
  const RosterDevice& device() const { return m_device; }
  void setDevice(RosterDevice device);

  QString labelText() const;
  QString lineText() const;
  // The code point the icon box shows.
  char16_t iconGlyph() const { return m_glyph; }
  QPushButton* removeButton() const { return m_remove; }

private:
  void rebuild();

  QString m_accountPath;
  RosterDevice m_device;
  char16_t m_glyph = 0;
  QLabel* m_icon = nullptr;
  UserLineLabel* m_label = nullptr;
  UserLineLabel* m_line = nullptr;
  QPushButton* m_remove = nullptr;
};

}  // namespace velmora
