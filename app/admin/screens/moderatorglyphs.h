#pragma once
// Glyphs of the material icon font that the moderators section draws (code
// points of the installed MaterialIcons font).

#include <QtGui/QColor>
#include <QtGui/QIcon>

namespace velmora::moderator_glyphs {

inline constexpr char16_t personAdd = 0xE7FE;     // person_add: "Create moderator"
inline constexpr char16_t verifiedUser = 0xE8E8;  // verified_user: an active moderator
inline constexpr char16_t block = 0xE14B;         // block: a revoked moderator
inline constexpr char16_t contentCopy = 0xE14D;   // content_copy: "Copy setup link"
inline constexpr char16_t expandMore = 0xE5CF;    // expand_more: a collapsed totals row
inline constexpr char16_t expandLess = 0xE5CE;    // expand_less: an expanded totals row
inline constexpr char16_t systemUpdate = 0xE62A;  // system_update: "Save update"

// The glyph as an icon of `pixelSize` in `color` (dimmed when disabled).
QIcon icon(char16_t codePoint, const QColor& color, int pixelSize = 18);
// The glyph as a pixmap, for a label.
QPixmap pixmap(char16_t codePoint, const QColor& color, int pixelSize = 22);

}  // namespace velmora::moderator_glyphs
