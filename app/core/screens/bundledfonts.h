#pragma once
// Fonts the console draws with that a system may lack (Windows has neither
// Padauk nor the Material icon font): the asset bundle carries them in its
// fonts/ folder.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace velmora {

inline constexpr const char* kPadaukFontAssets[] = {"fonts/Padauk-Regular.ttf", "fonts/Padauk-Bold.ttf"};
inline constexpr const char* kMaterialIconFontAsset = "fonts/MaterialIcons-Regular.ttf";

// True when `family` is known to the font database, or after the first of
// `files` that exists was added to it (every one of them that exists is).
bool ensureFontFamily(const QString& family, const QStringList& files);

}  // namespace velmora
