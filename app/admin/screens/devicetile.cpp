/*
 * Draws one device row of an account card: a glyph for the device kind, the chosen label, a muted
 * line with the hash, day and kicked mark, and a Remove device button that starts removeDevice for
 * this tile. The tile keeps its RosterDevice, and every part it shows is derived from it by
 * rebuild. setDevice redraws only when the hash, session id or data differ.
 */
#include "devicetile.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "accountactions.h"
#include "colorscheme.h"
#include "materialicons.h"
#include "studiotheme.h"
#include "useraccountglyphs.h"
#include "userlinelabel.h"

namespace velmora {

DeviceTile::DeviceTile(QString accountPath, RosterDevice device, QWidget* parent)
    : QWidget(parent), m_accountPath(std::move(accountPath)), m_device(std::move(device)) {
  setObjectName(QStringLiteral("deviceTile"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(12);

  // The phone glyph is only a starting face; the rebuild at the end of the constructor sets the
  // real one.
  m_icon = account_glyphs::glyphLabel(account_glyphs::phone, QColor::fromRgba(studio_colors::accent), 22, this, 40);
  m_icon->setObjectName(QStringLiteral("deviceIcon"));
  row->addWidget(m_icon, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  m_label = new UserLineLabel(this);
  m_label->setObjectName(QStringLiteral("deviceLabel"));
  m_label->setFont(studioFont(14, QFont::Bold));
  texts->addWidget(m_label);
  m_line = new UserLineLabel(this);
  m_line->setObjectName(QStringLiteral("deviceLine"));
  m_line->setFont(studioFont(12));
  m_line->setColor(QColor::fromRgba(studio_colors::mutedText));
  texts->addWidget(m_line);
  row->addLayout(texts, 1);

  m_remove = new QPushButton(QStringLiteral("Remove device"), this);
  m_remove->setObjectName(QStringLiteral("removeDeviceButton"));
  m_remove->setProperty("variant", QStringLiteral("text"));
  m_remove->setIcon(materialIcon(QStringLiteral("phonelink_erase"), QColor::fromRgba(kStudioColorScheme.primary)));
  m_remove->setCursor(Qt::PointingHandCursor);
  // The tile serves as both the device source and the context widget, so the action finds the
  // page's bar through the tile.
  connect(m_remove, &QPushButton::clicked, this, [this] { removeDevice(this, this); });
  row->addWidget(m_remove, 0, Qt::AlignVCenter);

  rebuild();
}

void DeviceTile::setDevice(RosterDevice device) {
  // Comparing all three fields skips a redraw when the streams deliver an unchanged device again.
  const bool same = device.deviceHash == m_device.deviceHash && device.sessionId == m_device.sessionId &&
                    device.data == m_device.data;
  m_device = std::move(device);
  if (!same) rebuild();
}

QString DeviceTile::labelText() const { return m_label->text(); }

QString DeviceTile::lineText() const { return m_line->text(); }

void DeviceTile::rebuild() {
  const bool kicked = isKickedDevice(m_device.data);
  const DeviceKind kind = detectDeviceKind(m_device.data);
  // A kicked mark takes precedence over the kind, so a kicked tablet shows the kicked glyph in
  // blockedRed. Kinds other than tv, computer and tablet fall through to the phone glyph.
  if (kicked) {
    m_glyph = account_glyphs::kicked;
  } else if (kind == u"tv") {
    m_glyph = account_glyphs::tv;
  } else if (kind == u"computer") {
    m_glyph = account_glyphs::computer;
  } else if (kind == u"tablet") {
    m_glyph = account_glyphs::tablet;
  } else {
    m_glyph = account_glyphs::phone;
  }
  const QColor color = QColor::fromRgba(kicked ? account_glyphs::blockedRed : studio_colors::accent);
  account_glyphs::setGlyph(m_icon, m_glyph, color);
  m_icon->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px;")
                            .arg(color.name(), QColor::fromRgba(studio_colors::tileIconFill).name()));
  m_label->setText(chooseDeviceLabel(m_device.data, kind));
  // The line uses deviceTileLine's default zone, the system time zone.
  m_line->setText(deviceTileLine(m_device));
}

}  // namespace velmora
