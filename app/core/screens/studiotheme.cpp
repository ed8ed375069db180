/*
 * Builds the console's theme from kStudioColorScheme and the studio_colors constants: a font
 * helper that puts Padauk after the system's concrete family, a QPalette, and a style sheet whose
 * %NAME% tokens are replaced by colours. applyStudioTheme ties these together. It loads the icon
 * font and the Padauk files, maps the primary family to Padauk and switches to Fusion when another
 * style is active. Then it sets the palette, the font and the style sheet on the application.
 * primaryFamily is worked out once per process and shared by every font and by the substitution.
 */
#include "studiotheme.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include "assetfolder.h"
#include "bundledfonts.h"
#include "colorscheme.h"
#include "materialicons.h"

namespace velmora {

namespace {

// Gives the opaque #rrggbb form; the colour's own alpha is dropped.
QString css(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexRgb); }

QString cssAlpha(QRgb rgb, double alpha) {
  const QColor c = QColor::fromRgba(rgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(alpha * 255));
}

// The lambda fills a function-local static, so the first call fixes the family for the rest of the
// run and later changes to the system font are not seen.
QString primaryFamily() {
  static const QString family = [] {
    // The concrete family behind the system's font (an alias such as
    // "Sans Serif" would defeat the fallback order).
    QString name = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    // An empty name, or one that is already Padauk, falls back to DejaVu Sans. As a result,
    // studioFontFamilies never lists Padauk as both the primary and the fallback family.
    if (name.isEmpty() || name.compare(QLatin1String(kMyanmarFallbackFamily), Qt::CaseInsensitive) == 0) {
      name = QStringLiteral("DejaVu Sans");
    }
    return name;
  }();
  return family;
}

}  // namespace

// The order matters: Qt tries the first family and turns to Padauk only for glyphs that the first
// one lacks.
QStringList studioFontFamilies() { return {primaryFamily(), QString::fromLatin1(kMyanmarFallbackFamily)}; }

QFont studioFont(int pixelSize, QFont::Weight weight) {
  QFont font(primaryFamily());
  font.setFamilies(studioFontFamilies());
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

QPalette studioPalette() {
  const StudioColorScheme& s = kStudioColorScheme;
  const QColor background = QColor::fromRgba(studio_colors::screenBackground);
  const QColor text = QColor::fromRgba(s.onSurface);
  QPalette p;
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  // Base is a fixed colour that does not come from the scheme. The style sheet repeats it as
  // rgb(11, 18, 32) for input fields, so change both together.
  p.setColor(QPalette::Base, QColor(11, 18, 32));
  p.setColor(QPalette::AlternateBase, QColor::fromRgba(s.surface));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::PlaceholderText, QColor::fromRgba(studio_colors::mutedText));
  p.setColor(QPalette::Button, QColor::fromRgba(s.surfaceContainerHigh));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor::fromRgba(s.error));
  p.setColor(QPalette::Highlight, QColor::fromRgba(s.primary));
  p.setColor(QPalette::HighlightedText, QColor::fromRgba(s.onPrimary));
  p.setColor(QPalette::Link, QColor::fromRgba(s.primary));
  p.setColor(QPalette::LinkVisited, QColor::fromRgba(s.inversePrimary));
  p.setColor(QPalette::ToolTipBase, QColor::fromRgba(s.inverseSurface));
  p.setColor(QPalette::ToolTipText, QColor::fromRgba(s.inverseOnSurface));
  p.setColor(QPalette::Light, QColor::fromRgba(s.surfaceBright));
  p.setColor(QPalette::Midlight, QColor::fromRgba(s.surfaceContainerHighest));
  p.setColor(QPalette::Mid, QColor::fromRgba(s.outlineVariant));
  p.setColor(QPalette::Dark, QColor::fromRgba(s.surfaceContainerLowest));
  p.setColor(QPalette::Shadow, QColor::fromRgba(s.shadow));
  // Only the three text roles get a disabled colour: onSurface at 38% alpha, the same value as
  // %DISABLED_TEXT%. Every other role keeps, when disabled, the colour set above for all groups.
  const QColor disabledText = QColor::fromRgba(s.onSurface);
  QColor dimmed = disabledText;
  dimmed.setAlphaF(0.38f);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, dimmed);
  }
  return p;
}

QString studioStyleSheet() {
  const StudioColorScheme& s = kStudioColorScheme;
  // Each %NAME% token in this sheet is replaced by the matching entry of the list below, and every
  // token used here has an entry. QPushButton[variant=...] rules are selected by a dynamic
  // property, which the top bar's Sign out button sets to "outlined".
  QString sheet = QStringLiteral(R"(
QToolTip { background: %INV_SURFACE%; color: %INV_ON_SURFACE%; border: none; padding: 6px 8px; border-radius: 4px; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %OUTLINE_VARIANT%; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: %OUTLINE%; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: %OUTLINE_VARIANT%; border-radius: 3px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QPushButton { background: %PRIMARY%; color: %ON_PRIMARY%; border: none; border-radius: 20px;
              padding: 9px 18px; font-weight: 600; min-height: 22px; }
QPushButton:hover { background: %PRIMARY_HOVER%; }
QPushButton:pressed { background: %PRIMARY_PRESSED%; }
QPushButton:disabled { background: %DISABLED_FILL%; color: %DISABLED_TEXT%; }
QPushButton[variant="tonal"] { background: %SECONDARY_CONTAINER%; color: %ON_SECONDARY_CONTAINER%; }
QPushButton[variant="tonal"]:hover { background: %SECONDARY_CONTAINER_HOVER%; }
QPushButton[variant="outlined"] { background: transparent; color: %PRIMARY%; border: 1px solid %OUTLINE%; }
QPushButton[variant="outlined"]:hover { background: %PRIMARY_TINT%; }
QPushButton[variant="text"] { background: transparent; color: %PRIMARY%; padding: 9px 12px; }
QPushButton[variant="text"]:hover { background: %PRIMARY_TINT%; }
QPushButton[variant="outlined"]:disabled, QPushButton[variant="text"]:disabled { background: transparent; color: %DISABLED_TEXT%; }
QToolButton { background: transparent; border: none; border-radius: 20px; padding: 8px; color: %ON_SURFACE%; }
QToolButton:hover { background: %ON_SURFACE_TINT%; }
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox {
  background: rgb(11, 18, 32); color: %ON_SURFACE%; border: 1px solid %PANEL_BORDER%; border-radius: 12px;
  padding: 8px 12px; selection-background-color: %PRIMARY%; selection-color: %ON_PRIMARY%; }
QLineEdit { qproperty-maxLength: %LINE_EDIT_MAX_LENGTH%; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus { border: 1px solid %PRIMARY%; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: %DISABLED_TEXT%; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 20px;
  border: none; background: transparent; }
QComboBox QAbstractItemView { background: %SURFACE_CONTAINER_HIGH%; color: %ON_SURFACE%;
  selection-background-color: %SECONDARY_CONTAINER%; selection-color: %ON_SECONDARY_CONTAINER%;
  border: 1px solid %PANEL_BORDER%; }
QCheckBox, QRadioButton { color: %ON_SURFACE%; spacing: 8px; }
QMenu { background: %SURFACE_CONTAINER_HIGH%; color: %ON_SURFACE%; border: 1px solid %PANEL_BORDER%; padding: 4px; }
QMenu::item { padding: 6px 16px; border-radius: 6px; }
QMenu::item:selected { background: %SECONDARY_CONTAINER%; color: %ON_SECONDARY_CONTAINER%; }
QDialog { background: %SURFACE%; color: %ON_SURFACE%; }
)");
  // The hover and pressed shades come from lighter/darker with a factor of 110, which raises or
  // lowers the HSV value by 10%. The tints are translucent overlays built with cssAlpha.
  const QList<std::pair<const char*, QString>> tokens{
      {"%PRIMARY%", css(s.primary)},
      {"%ON_PRIMARY%", css(s.onPrimary)},
      {"%PRIMARY_HOVER%", QColor::fromRgba(s.primary).lighter(110).name()},
      {"%PRIMARY_PRESSED%", QColor::fromRgba(s.primary).darker(110).name()},
      {"%PRIMARY_TINT%", cssAlpha(s.primary, 0.08)},
      {"%SECONDARY_CONTAINER%", css(s.secondaryContainer)},
      {"%SECONDARY_CONTAINER_HOVER%", QColor::fromRgba(s.secondaryContainer).lighter(115).name()},
      {"%ON_SECONDARY_CONTAINER%", css(s.onSecondaryContainer)},
      {"%ON_SURFACE%", css(s.onSurface)},
      {"%ON_SURFACE_TINT%", cssAlpha(s.onSurface, 0.08)},
      {"%DISABLED_FILL%", cssAlpha(s.onSurface, 0.12)},
      {"%DISABLED_TEXT%", cssAlpha(s.onSurface, 0.38)},
      {"%OUTLINE%", css(s.outline)},
      {"%OUTLINE_VARIANT%", css(s.outlineVariant)},
      {"%SURFACE_CONTAINER_HIGH%", css(s.surfaceContainerHigh)},
      {"%SURFACE%", css(s.surface)},
      {"%INV_SURFACE%", css(s.inverseSurface)},
      {"%INV_ON_SURFACE%", css(s.inverseOnSurface)},
      {"%PANEL_BORDER%", css(studio_colors::panelBorder)},
      // A one-line field takes all that is typed or pasted, not Qt's 32767
      // characters cut without a word: what is too long to save is refused
      // by the save's own size checks, with their texts.
      {"%LINE_EDIT_MAX_LENGTH%", QString::number(kLineEditMaxLength)},
  };
  // Each token is enclosed in % on both sides, so %PRIMARY% never matches inside %ON_PRIMARY% or
  // %PRIMARY_HOVER%. The replaced values contain no %, so the order of the list does not matter.
  for (const auto& [token, value] : tokens) sheet.replace(QLatin1String(token), value);
  return sheet;
}

void applyStudioTheme(QApplication& app) {
  // The icon font and the Padauk files are registered before any font is set, so the application
  // font and the substitution can resolve to them.
  loadMaterialIconFont();
  QStringList padauk;
  for (const char* key : kPadaukFontAssets) padauk.append(assetFilePath(QLatin1String(key)));
  ensureFontFamily(QString::fromLatin1(kMyanmarFallbackFamily), padauk);
  // Fonts made with one family still reach Padauk for Myanmar script.
  QFont::insertSubstitution(primaryFamily(), QString::fromLatin1(kMyanmarFallbackFamily));
  // Fusion is installed only when the current style is a different one; if the factory returns
  // null, the current style stays. The style is set before the palette because setStyle can reset
  // the application palette.
  if (app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  }
  app.setPalette(studioPalette());
  // 14 px is also studioFont's default size. The style sheet is applied last, so its rules take
  // precedence over the palette for the widgets it names.
  app.setFont(studioFont(14));
  app.setStyleSheet(studioStyleSheet());
}

}  // namespace velmora
