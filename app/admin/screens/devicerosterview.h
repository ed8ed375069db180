#pragma once
// The devices of one account card: the live roster document and the live
// device documents, joined by mergeDeviceRoster, one tile per device.

#include <functional>
#include <optional>
#include <vector>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "cloud/subscription.h"
#include "keyedwidgetlist.h"
#include "rosterdevice.h"

class QLabel;
class QVBoxLayout;

namespace cloud {
class DocumentDatabase;
}

namespace velmora {

class DeviceTile;

class DeviceRosterView final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DeviceRosterView)

public:
  using TileBuilder = std::function<DeviceTile*(const RosterDevice& device, QWidget* parent)>;

  // Follows telegram_device_admissions/<account id> and the account's devices
  // ordered by lastSeenAt, newest first. A null database shows the load error.
  DeviceRosterView(cloud::DocumentDatabase* database, const QString& accountId, TileBuilder tileBuilder,
                   QWidget* parent = nullptr);
  ~DeviceRosterView() override;

  // The one text shown in place of the list ("Loading devices...", an error
  // text), or empty while the list shows.
  QString statusText() const;
  // "Legacy device history", "Active devices (n/2)", or empty.
  QString headingText() const;
  QList<DeviceTile*> tiles() const;

private:
  enum class StreamState { waiting, ready, failed };

  void rebuild();

  TileBuilder m_tileBuilder;
  cloud::SubscriptionPtr m_rosterSubscription;
  cloud::SubscriptionPtr m_deviceSubscription;
  StreamState m_rosterState = StreamState::waiting;
  StreamState m_deviceState = StreamState::waiting;
  std::optional<cloud::Value> m_roster;
  std::vector<RosterDevice> m_devices;

  QLabel* m_status = nullptr;
  QLabel* m_heading = nullptr;
  QLabel* m_empty = nullptr;
  QVBoxLayout* m_tileColumn = nullptr;  // before m_tiles, which places the tiles in it
  KeyedWidgetList m_tiles;
};

}  // namespace velmora
