#include "materialicons.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include "assetfolder.h"
#include "bundledfonts.h"

namespace velmora {

namespace {

// name -> code point in MaterialIcons-Regular.ttf (scss/_variables.scss).
const QHash<QString, char16_t>& glyphTable() {
  static const QHash<QString, char16_t> table{
      // Sections.
      {QStringLiteral("video_library"), 0xE04A},
      {QStringLiteral("live_tv"), 0xE639},
      {QStringLiteral("admin_panel_settings"), 0xEF3D},
      {QStringLiteral("sort"), 0xE164},
      {QStringLiteral("campaign"), 0xEF49},
      {QStringLiteral("notifications_active"), 0xE7F7},
      {QStringLiteral("system_update"), 0xE62A},
      {QStringLiteral("people"), 0xE7FB},
      {QStringLiteral("settings"), 0xE8B8},
      // Console frame: status chip, sign out, "More", back, logo fallback.
      {QStringLiteral("cloud_done"), 0xE2BF},
      {QStringLiteral("cloud_off"), 0xE2C1},
      {QStringLiteral("logout"), 0xE9BA},
      {QStringLiteral("arrow_forward"), 0xE5C8},
      {QStringLiteral("arrow_back"), 0xE5C4},
      {QStringLiteral("movie_filter"), 0xE43A},
      // Image field: empty, not decodable, clear, choose.
      {QStringLiteral("image"), 0xE3F4},
      {QStringLiteral("broken_image"), 0xE3AD},
      {QStringLiteral("delete_outline"), 0xE92E},
      {QStringLiteral("photo_library"), 0xE413},
      // Media library: search field, clear search, row edit, load more, retry.
      {QStringLiteral("search"), 0xE8B6},
      {QStringLiteral("close"), 0xE5CD},
      {QStringLiteral("edit"), 0xE3C9},
      {QStringLiteral("expand_more"), 0xE5CF},
      {QStringLiteral("refresh"), 0xE5D5},
      // Media editor: type segments, chips (close, above), link check, list rows and buttons.
      {QStringLiteral("movie"), 0xE02C},
      {QStringLiteral("tv"), 0xE333},
      {QStringLiteral("check_circle"), 0xE86C},
      {QStringLiteral("add"), 0xE145},
      {QStringLiteral("remove_circle_outline"), 0xE15D},
      {QStringLiteral("playlist_add"), 0xE03B},
      {QStringLiteral("layers"), 0xE53B},
      // Home sections and ingest settings: drag, steps, sync, test (edit, add and save shared).
      {QStringLiteral("drag_indicator"), 0xE945},
      {QStringLiteral("arrow_upward"), 0xE5D8},
      {QStringLiteral("arrow_downward"), 0xE5DB},
      {QStringLiteral("sync"), 0xE627},
      {QStringLiteral("network_check"), 0xE640},
      {QStringLiteral("save"), 0xE161},
      // Ads and notifications: list rows, send, delete (campaign and edit above).
      {QStringLiteral("notifications"), 0xE7F4},
      {QStringLiteral("send"), 0xE163},
      {QStringLiteral("delete"), 0xE872},
      // Moderators and users: create, active, revoked or blocked, copy link, totals row,
      // unblock, remove device (expand_more and system_update above).
      {QStringLiteral("person_add"), 0xE7FE},
      {QStringLiteral("verified_user"), 0xE8E8},
      {QStringLiteral("block"), 0xE14B},
      {QStringLiteral("content_copy"), 0xE14D},
      {QStringLiteral("expand_less"), 0xE5CE},
      {QStringLiteral("lock_open"), 0xE898},
      {QStringLiteral("phonelink_erase"), 0xE0DB},
  };
  return table;
}

}  // namespace

bool loadMaterialIconFont() {
  static const bool loaded = [] {
    // The TrueType file, as an application font: the system may list the
    // family's WOFF2 file too, which FreeType would inflate with brotli on
    // every start. Of two fonts of one family and style, Qt takes the one
    // added last, and it adds the system's fonts when it first reads them:
    // they are read first. The asset bundle's copy, else the installed
    // file, else whatever the system has.
    const bool known = QFontDatabase::families().contains(QLatin1String(kMaterialIconFamily));
    for (const QString& file : {assetFilePath(QLatin1String(kMaterialIconFontAsset)),
                                QString::fromLatin1(kMaterialIconFontPath)}) {
      if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0) return true;
    }
    return known;
  }();
  return loaded;
}

char16_t materialIconCodePoint(const QString& name) { return glyphTable().value(name, 0); }

QString materialIconText(const QString& name) {
  const char16_t code = materialIconCodePoint(name);
  return code ? QString(QChar(code)) : QString();
}

QStringList materialIconNames() { return glyphTable().keys(); }

QFont materialIconFont(int pixelSize) {
  loadMaterialIconFont();
  QFont font(QString::fromLatin1(kMaterialIconFamily));
  font.setPixelSize(pixelSize);
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

namespace {

QIcon drawMaterialIcon(const QString& glyph, const QColor& color, int pixelSize, bool mirrored, qreal dpr) {
  QPixmap pixmap(QSize(pixelSize, pixelSize) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  if (mirrored) {
    painter.translate(pixelSize, 0);
    painter.scale(-1, 1);
  }
  painter.setFont(materialIconFont(pixelSize));
  painter.setPen(color);
  painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, glyph);
  painter.end();
  QIcon icon;
  icon.addPixmap(pixmap, QIcon::Normal);
  // Disabled buttons dim their icon the way they dim their label.
  QPixmap dimmed(pixmap.size());
  dimmed.setDevicePixelRatio(dpr);
  dimmed.fill(Qt::transparent);
  QPainter dim(&dimmed);
  dim.setOpacity(0.38);
  dim.drawPixmap(0, 0, pixmap);
  dim.end();
  icon.addPixmap(dimmed, QIcon::Disabled);
  return icon;
}

}  // namespace

QIcon materialIcon(const QString& name, const QColor& color, int pixelSize, bool mirrored) {
  const QString glyph = materialIconText(name);
  if (glyph.isEmpty()) return {};
  const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  // Each icon is drawn once per look: screens that come and go (section
  // pages, rows) share it instead of leaving a new pixmap in Qt's cache
  // every time. The console uses a few dozen looks at most.
  static QHash<QString, QIcon> drawn;
  const QString key = QStringLiteral("%1/%2/%3/%4/%5")
                          .arg(name)
                          .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                          .arg(pixelSize)
                          .arg(mirrored ? 1 : 0)
                          .arg(dpr);
  auto it = drawn.constFind(key);
  if (it == drawn.constEnd()) it = drawn.insert(key, drawMaterialIcon(glyph, color, pixelSize, mirrored, dpr));
  return *it;
}

}  // namespace velmora
