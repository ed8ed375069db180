#pragma once
// Where the application's assets are: the engine's asset folder
// "data/veneer_assets" beside the program, wherever the program was started
// from.

#include <QtCore/QString>

namespace velmora {

// The asset folder in force.
QString assetFolder();
// Replaces the asset folder (tests); an empty text restores the default.
void setAssetFolder(const QString& folder);
// The file of an asset key such as "assets/images/app_logo.png".
QString assetFilePath(const QString& key);

}  // namespace velmora
