#pragma once
// The console's one theme: dark Material 3 colours, the screen background,
// the text styles with "Padauk" as fallback for Myanmar script, and the
// application style sheet.

#include <limits>

#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>

class QApplication;

namespace velmora {

namespace studio_colors {
inline constexpr QRgb accent = 0xFF4EE6A8;            // RGB(78, 230, 168)
inline constexpr QRgb mutedText = 0xFFAAB4C8;         // RGB(170, 180, 200)
inline constexpr QRgb screenBackground = 0xFF080B12;  // RGB(8, 11, 18)
inline constexpr QRgb panelFill = 0xFF111827;         // RGB(17, 24, 39)
inline constexpr QRgb panelBorder = 0xFF263247;       // RGB(38, 50, 71)
inline constexpr QRgb tileIconFill = 0xFF1C2A3D;      // RGB(28, 42, 61)
inline constexpr QRgb logoGradientEnd = 0xFF5B8DEF;   // RGB(91, 141, 239)
inline constexpr QRgb amber = 0xFFFFC857;             // RGB(255, 200, 87)
}  // namespace studio_colors

inline constexpr const char* kMyanmarFallbackFamily = "Padauk";

// The length every one-line field of the console takes (the style sheet sets
// it): no limit of its own, so that a paste is never cut without a word.
inline constexpr int kLineEditMaxLength = std::numeric_limits<int>::max();

// The font families of every text style: the platform's default family,
// then "Padauk".
QStringList studioFontFamilies();
// A text style of the theme: `pixelSize` logical pixels, `weight`.
QFont studioFont(int pixelSize = 14, QFont::Weight weight = QFont::Normal);

QPalette studioPalette();
QString studioStyleSheet();

// Applies the theme to the application (palette, style, style sheet, fonts,
// icon font); safe to call more than once.
void applyStudioTheme(QApplication& app);

}  // namespace velmora
