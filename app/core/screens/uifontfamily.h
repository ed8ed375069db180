#pragma once
// The family the console sets its text in. It is chosen by name rather than
// taken from the system's font, which a system's font substitution may
// resolve to any face: under Wine without Windows' fonts it resolved to a
// Math face whose line height clips a single-line field's text away. The
// platform's own UI face where the font database has it (Segoe UI on
// Windows), else the sans face that the asset bundle brings, as it brings
// Padauk for Myanmar script.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace velmora {

inline constexpr const char* kBundledSansFamily = "DejaVu Sans";
inline constexpr const char* kBundledSansFontAssets[] = {"fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf"};

// The platform's own UI face ("Segoe UI" on Windows); empty where there is none.
QString platformUiFace();

// `platformFace` when the font database has it; else the bundled sans family,
// added from `bundledFiles` where the system lacks it; empty when neither can
// be had.
QString chooseUiFontFamily(const QString& platformFace, const QStringList& bundledFiles);

}  // namespace velmora
