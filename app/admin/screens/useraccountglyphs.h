#pragma once
// The glyphs of the users section's status and device labels, as code points
// of the material design icon font, and the label makers for them (the
// buttons' icons come from materialIcon()).

#include <QtGui/QColor>

class QLabel;
class QWidget;

namespace velmora::account_glyphs {

inline constexpr char16_t premium = 0xE7AF;        // workspace_premium
inline constexpr char16_t freeAccount = 0xE7FD;    // person
inline constexpr char16_t blocked = 0xE14B;        // block
inline constexpr char16_t tv = 0xE333;             // tv
inline constexpr char16_t computer = 0xE30A;       // computer
inline constexpr char16_t tablet = 0xE32F;         // tablet
inline constexpr char16_t phone = 0xE324;          // phone_android
inline constexpr char16_t kicked = 0xE327;         // phonelink_off

inline constexpr QRgb blockedRed = 0xFFFF8A8A;  // RGB(255, 138, 138)

// A label showing the glyph, centred in a box of `boxSize` (0: the glyph's size).
QLabel* glyphLabel(char16_t glyph, const QColor& color, int pixelSize, QWidget* parent, int boxSize = 0);
void setGlyph(QLabel* label, char16_t glyph, const QColor& color);

}  // namespace velmora::account_glyphs
