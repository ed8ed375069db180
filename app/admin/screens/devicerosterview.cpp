/*
 * Shows one account's devices by following two live streams: its admission roster document and its
 * device documents ordered by lastSeenAt. Each stream callback stores its latest data and state,
 * then calls rebuild. rebuild shows a status text when a stream has failed, a stream is still
 * waiting, or the merge throws; otherwise it shows the list. It then reconciles the tiles by
 * device hash through KeyedWidgetList, building new ones with the caller's builder and updating
 * kept ones through setDevice.
 */
#include "devicerosterview.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "cloud/database.h"
#include "devicetile.h"
#include "studiotheme.h"
#include "useraccountpaths.h"

namespace velmora {

namespace {

// The muted colour is applied as an inline style sheet taken from the theme.
QLabel* mutedLabel(QWidget* parent, const QString& objectName) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(studio_colors::mutedText).name()));
  return label;
}

}  // namespace

DeviceRosterView::DeviceRosterView(cloud::DocumentDatabase* database, const QString& accountId,
                                   TileBuilder tileBuilder, QWidget* parent)
    : QWidget(parent), m_tileBuilder(std::move(tileBuilder)), m_tileColumn(new QVBoxLayout), m_tiles(m_tileColumn) {
  setObjectName(QStringLiteral("deviceRosterView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  m_status = mutedLabel(this, QStringLiteral("deviceRosterStatus"));
  column->addWidget(m_status);
  m_heading = new QLabel(this);
  m_heading->setObjectName(QStringLiteral("deviceRosterHeading"));
  m_heading->setTextFormat(Qt::PlainText);
  m_heading->setFont(studioFont(13, QFont::DemiBold));
  column->addWidget(m_heading);
  m_tileColumn->setSpacing(2);
  column->addLayout(m_tileColumn);
  m_empty = mutedLabel(this, QStringLiteral("deviceRosterEmpty"));
  m_empty->setText(QStringLiteral("No active device."));
  column->addWidget(m_empty);

  // A null database or an account id that is not a single path segment never subscribes, and the
  // view shows the load error from the start.
  if (!database || !isSingleSegmentId(accountId)) {
    m_rosterState = StreamState::failed;
    rebuild();
    return;
  }
  m_rosterSubscription = database->listenDocument(
      deviceAdmissionPath(accountId), this,
      [this](const cloud::DocumentSnapshot& snapshot) {
        m_rosterState = StreamState::ready;
        // A missing roster document becomes nullopt, which the merge treats as the legacy history
        // case.
        m_roster = snapshot.exists ? std::optional<cloud::Value>(snapshot.data) : std::nullopt;
        rebuild();
      },
      [this](const cloud::CloudError&) {
        m_rosterState = StreamState::failed;
        rebuild();
      });
  cloud::Query devices(devicesCollectionOf(telegramAccountPath(accountId)));
  devices.orderBy(QStringLiteral("lastSeenAt"), true);
  m_deviceSubscription = database->listenQuery(
      devices, this,
      [this](const cloud::QuerySnapshot& snapshot) {
        m_deviceState = StreamState::ready;
        // Each snapshot replaces the whole device list. Devices read from documents carry no
        // sessionId.
        m_devices.clear();
        m_devices.reserve(snapshot.docs.size());
        for (const cloud::DocumentSnapshot& doc : snapshot.docs) {
          m_devices.push_back(RosterDevice{doc.id, doc.data, std::nullopt});
        }
        rebuild();
      },
      [this](const cloud::CloudError&) {
        m_deviceState = StreamState::failed;
        rebuild();
      });
  // Until both streams report, this first pass shows "Loading devices...".
  rebuild();
}

DeviceRosterView::~DeviceRosterView() = default;

// isVisibleTo(this) reports the label's own visibility, so the answer holds even before the view
// is on screen.
QString DeviceRosterView::statusText() const { return m_status->isVisibleTo(this) ? m_status->text() : QString(); }

QString DeviceRosterView::headingText() const {
  return m_heading->isVisibleTo(this) ? m_heading->text() : QString();
}

QList<DeviceTile*> DeviceRosterView::tiles() const {
  QList<DeviceTile*> shown;
  // The cast holds because every row was made by the tile builder.
  for (QWidget* tile : m_tiles.rows()) shown.append(static_cast<DeviceTile*>(tile));
  return shown;
}

void DeviceRosterView::rebuild() {
  QString status;
  std::vector<RosterDevice> merged;
  // Failure takes precedence over waiting: one failed stream shows the error even while the other
  // is still loading.
  if (m_rosterState == StreamState::failed || m_deviceState == StreamState::failed) {
    status = QStringLiteral("Unable to load account devices. Retry the connection.");
  } else if (m_rosterState == StreamState::waiting || m_deviceState == StreamState::waiting) {
    status = QStringLiteral("Loading devices...");
  } else {
    try {
      merged = mergeDeviceRoster(m_roster, m_devices);
    } catch (...) {
      status = QStringLiteral("The active device roster could not be verified.");
    }
  }

  const bool listShown = status.isEmpty();
  m_status->setText(status);
  m_status->setVisible(!listShown);
  m_heading->setVisible(listShown);
  m_empty->setVisible(listShown && merged.empty());
  if (listShown) {
    // With a roster holding one device the heading reads "Active devices (1/2)". Without a roster
    // document it reads "Legacy device history", however many devices there are.
    m_heading->setText(m_roster ? QStringLiteral("Active devices (%1/2)").arg(merged.size())
                                : QStringLiteral("Legacy device history"));
  }

  // Tiles are kept per device hash (unique in a roster and among the
  // device documents), so a tile whose removal is running stays the same
  // widget while its device is listed.
  QStringList hashes;
  // Without a builder the key list stays empty, so the reconcile keeps no tile and builds none.
  if (m_tileBuilder) {
    for (const RosterDevice& device : merged) hashes.append(device.deviceHash);
  }
  // The first lambda builds a tile for a new hash at index i; the second hands an existing tile
  // the current entry at i.
  m_tiles.reconcile(
      hashes, [&](qsizetype i) -> QWidget* { return m_tileBuilder(merged[size_t(i)], this); },
      [&](QWidget* tile, qsizetype i) { static_cast<DeviceTile*>(tile)->setDevice(merged[size_t(i)]); });
}

}  // namespace velmora
