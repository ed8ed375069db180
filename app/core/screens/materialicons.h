#pragma once
// The material design icon font (Debian's fonts-material-design-icons-iconfont)
// and the one table of glyph names the console uses.
//
// The console's sections were designed against the toolkit's icon code points;
// this table records the glyph chosen for each by name, and the name's code
// point in the installed font:
//
//   section         toolkit code point   glyph
//   media           U+F027A              video_library
//   ongoing         U+F860               live_tv
//   moderators      U+F016B              admin_panel_settings
//   genres          U+F01A8              sort (mirrored in right-to-left text)
//   ads             U+F614               campaign
//   notifications   U+F0026              notifications_active
//   updates         U+F020C              system_update
//   users           U+F89E               people
//   settings        U+F0164              settings

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QIcon>

namespace velmora {

inline constexpr const char* kMaterialIconFontPath =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
inline constexpr const char* kMaterialIconFamily = "Material Icons";

// Loads the icon font into the application's font database (once); false
// when the font file is missing or unreadable.
bool loadMaterialIconFont();

// The code point of a glyph name of the table, or 0 for an unknown name.
char16_t materialIconCodePoint(const QString& name);
// The glyph as text (empty for an unknown name).
QString materialIconText(const QString& name);
// The names of the table.
QStringList materialIconNames();

QFont materialIconFont(int pixelSize);
// The glyph drawn as an icon of `pixelSize`, in `color`; mirrored horizontally
// when `mirrored` (a glyph that points in the reading direction, in
// right-to-left text).
QIcon materialIcon(const QString& name, const QColor& color, int pixelSize = 18, bool mirrored = false);

}  // namespace velmora
