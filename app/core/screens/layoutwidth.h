#pragma once
// The width a screen lays itself out for. A desktop scroll bar sits beside the
// content and takes a strip of its width; a screen that picks its arrangement
// by width (the top bar, a section body) counts that strip as its own, so it
// decides the same whether or not its list is long enough to scroll.

class QWidget;

namespace velmora {

// The console and every section body stand their parts side by side from
// this width on (logical pixels), one below the other under it.
inline constexpr int kWideLayoutMinWidth = 920;

// `widget`'s width plus the strip that the vertical scroll bar of the nearest
// scroll area around it takes from that area's viewport, while it is shown.
int layoutWidth(const QWidget* widget);

}  // namespace velmora
