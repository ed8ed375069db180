/*
 * Shows one SectionTile for each section that visibleSections allows for the session's role. The
 * tiles are rebuilt whenever the StaffSessionScope reports a new session. The tiles are placed by
 * hand, not by a layout: in two columns of equal fixed-aspect tiles when wide, else stacked at
 * their own heights. heightForWidth reports the same arithmetic, so a parent layout gives the
 * navigator exactly the height placeTiles fills.
 */
#include "sectionnavigator.h"

#include <cmath>

#include <QtWidgets/QStyle>

#include "sectiontile.h"
#include "staffsessionscope.h"

namespace velmora {

namespace {

int tileHeightFor(const SectionTile* tile, int width) {
  const int h = tile->heightForWidth(width);
  // A tile without height-for-width answers -1; its preferred height is used instead.
  return h >= 0 ? h : tile->sizeHint().height();
}

}  // namespace

SectionNavigator::SectionNavigator(bool wide, std::function<void(AdminSection)> onSelect, QWidget* parent)
    : QWidget(parent), m_wide(wide), m_onSelect(std::move(onSelect)) {
  setObjectName(QStringLiteral("sectionNavigator"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Searched from the parent chain, which is why the parent must already be set here.
  m_scope = findStaffSession(this);
  if (m_scope) connect(m_scope, &StaffSessionScope::sessionChanged, this, &SectionNavigator::rebuildTiles);
  rebuildTiles();
}

QList<AdminSection> SectionNavigator::visible() const {
  std::optional<AdminStaffRole> role;
  // With no scope the role stays empty.
  if (m_scope) role = m_scope->role();
  return visibleSections(role);
}

void SectionNavigator::setWide(bool wide) {
  if (wide == m_wide) return;
  m_wide = wide;
  updateGeometry();
  placeTiles();
}

void SectionNavigator::rebuildTiles() {
  // Old tiles are deleted before new ones are made, so a session change never leaves tiles for
  // sections the new role may not open.
  qDeleteAll(m_tiles);
  m_tiles.clear();
  for (AdminSection section : visible()) {
    auto* tile = new SectionTile(
        section,
        [this, section] {
          if (m_onSelect) m_onSelect(section);
        },
        this);
    // Children added after the navigator is shown stay hidden unless shown explicitly.
    tile->show();
    m_tiles.append(tile);
  }
  // updateGeometry makes the parent layout ask heightForWidth again for the new tile count.
  updateGeometry();
  placeTiles();
}

int SectionNavigator::wideTileHeight(int width) const {
  const double tileWidth = (width - kGridSpacing) / 2.0;
  // At width 920: (920 − 16) / 2 = 452, and 452 / 2.8 ≈ 161.4 rounds to 161.
  return qMax(1, int(std::lround(tileWidth / kTileAspect)));
}

int SectionNavigator::heightForWidth(int width) const {
  if (m_tiles.isEmpty()) return 0;
  if (m_wide) {
    // Seven tiles make 4 rows; at width 920 that is 4 × 161 + 3 × 16 = 692.
    const int rows = int((m_tiles.size() + 1) / 2);
    return rows * wideTileHeight(width) + (rows - 1) * kGridSpacing;
  }
  int height = 0;
  for (SectionTile* tile : m_tiles) height += tileHeightFor(tile, width);
  return height + kColumnGap * int(m_tiles.size() - 1);
}

QSize SectionNavigator::sizeHint() const {
  const int width = m_wide ? 920 : 480;
  return {width, heightForWidth(width)};
}

// A zero minimum lets the surrounding layout shrink the navigator freely.
QSize SectionNavigator::minimumSizeHint() const { return {0, 0}; }

void SectionNavigator::placeTiles() {
  const int w = width();
  if (m_wide) {
    const int tileWidth = (w - kGridSpacing) / 2;
    const int tileHeight = wideTileHeight(w);
    for (int i = 0; i < m_tiles.size(); ++i) {
      const int column = i % 2;
      const int row = i / 2;
      // The second column is aligned to the right edge, so an odd width adds the spare pixel to
      // the gap: at 921 both tiles are 452 wide, and the gap is 17.
      const int x = column == 0 ? 0 : w - tileWidth;
      // visualRect mirrors the rectangle in right-to-left layouts, putting the first tile on the
      // right.
      m_tiles[i]->setGeometry(QStyle::visualRect(layoutDirection(), rect(),
                                                 QRect(x, row * (tileHeight + kGridSpacing), tileWidth, tileHeight)));
    }
  } else {
    int y = 0;
    for (SectionTile* tile : m_tiles) {
      const int h = tileHeightFor(tile, w);
      tile->setGeometry(0, y, w, h);
      y += h + kColumnGap;
    }
  }
}

void SectionNavigator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeTiles();
}

}  // namespace velmora
