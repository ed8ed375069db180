#pragma once
// The console's sections as tiles: a grid of two columns when wide, else one
// column. Lists only what the signed-in role may open.

#include <functional>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "adminsection.h"

namespace velmora {

class SectionTile;
class StaffSessionScope;

class SectionNavigator final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SectionNavigator)

public:
  static constexpr int kGridSpacing = 16;
  static constexpr double kTileAspect = 2.8;
  static constexpr int kColumnGap = 12;

  // `parent` must be set for the navigator to find its session scope.
  SectionNavigator(bool wide, std::function<void(AdminSection)> onSelect, QWidget* parent);

  bool wide() const { return m_wide; }
  void setWide(bool wide);
  QList<SectionTile*> tiles() const { return m_tiles; }
  QList<AdminSection> visible() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void rebuildTiles();
  void placeTiles();
  int wideTileHeight(int width) const;

  bool m_wide;
  std::function<void(AdminSection)> m_onSelect;
  QPointer<StaffSessionScope> m_scope;
  QList<SectionTile*> m_tiles;
};

}  // namespace velmora
