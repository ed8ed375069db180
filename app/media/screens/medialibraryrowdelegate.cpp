/*
 * Paints each media library result as a rounded card with a middle-cut title, a subtitle of at
 * most two lines and one or two icon buttons, and turns clicks on those buttons into editClicked
 * and deleteClicked. Each of paint, editorEvent and helpEvent reads the row from the model and
 * asks actionsOf afresh which buttons are shown and enabled, so a change there shows on the next
 * repaint. Painting, hit tests and tooltips all place buttons through buttonRect, so they agree.
 * Hover and press state are kept as persistent indexes, which follow their rows when the model
 * changes.
 */
#include "medialibraryrowdelegate.h"

#include <algorithm>

#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolTip>

#include "colorscheme.h"
#include "materialicons.h"
#include "studiotheme.h"

namespace velmora {

namespace {

// kPadding is the gap between the rightmost button and the row's right edge; kButtonGap separates
// the two buttons.
constexpr int kPadding = 12;
constexpr int kButtonGap = 4;
constexpr int kIconSize = 20;

// Built once on first use, so paint, shownTitle and helpEvent all measure with the same font.
const QFont& titleFont() {
  static const QFont font = studioFont(15, QFont::Bold);
  return font;
}

const QFont& subtitleFont() {
  static const QFont font = studioFont(13);
  return font;
}

// Draws `text` wrapped into at most `maxLines` lines of `width`, the last cut
// with an ellipsis when the text goes on.
void drawWrapped(QPainter* painter, const QString& text, const QFont& font, const QRect& box, int maxLines) {
  // QTextLayout only finds the line breaks; each line is drawn with drawText and these metrics,
  // and the box's height is never consulted, only maxLines.
  const QFontMetrics metrics(font);
  QTextLayout layout(text, font);
  QTextOption option;
  // Breaking anywhere when one word is wider than the box keeps a long unbroken word from
  // overflowing it.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int y = box.top();
  for (int lineNo = 0; lineNo < maxLines; ++lineNo) {
    QTextLine line = layout.createLine();
    // Once the text is used up, no further line is valid, so a one-line subtitle draws one line.
    if (!line.isValid()) break;
    line.setLineWidth(box.width());
    const QString lineText = text.mid(line.textStart(), line.textLength());
    const bool last = lineNo == maxLines - 1;
    // With maxLines 2 and a subtitle needing three lines, the second line draws everything from
    // its start, whitespace collapsed, cut at the box width with an ellipsis.
    if (last && line.textStart() + line.textLength() < text.size()) {
      painter->drawText(QPoint(box.left(), y + metrics.ascent()),
                        metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, box.width()));
    } else {
      painter->drawText(QPoint(box.left(), y + metrics.ascent()), lineText.trimmed());
    }
    y += metrics.lineSpacing();
  }
  layout.endLayout();
}

// Where the title and subtitle of a row drawn in `rect` go: left of the buttons.
QRect textBoxOf(const QRect& rect, const MediaLibraryRowActions& actions) {
  // With "Delete" shown the buttons take 2×36+4 = 76 pixels, so a 600-wide row gets a text box
  // 600−16−12−76−12 = 484 wide and, at the 84-pixel row height, 56 high.
  const int buttonsWidth = actions.deleteShown ? 2 * MediaLibraryRowDelegate::kButtonSize + kButtonGap
                                               : MediaLibraryRowDelegate::kButtonSize;
  // Myanmar script rises above the Latin ascent: room above the title.
  return {rect.left() + 16, rect.top() + 16, rect.width() - 16 - kPadding - buttonsWidth - 12, rect.height() - 28};
}

}  // namespace

QString MediaLibraryRowDelegate::shownTitle(const QString& title, int width) {
  // Long titles often share their start ("... Season 2 Episode 11"): the
  // cut goes in the middle, so that the end that tells them apart stays.
  // It falls between whole characters as the reader sees them (a Myanmar
  // syllable keeps its marks), which Qt's own middle elision does not heed.
  const QFontMetrics metrics(titleFont());
  // A title that fits comes back unchanged; helpEvent relies on this equality to tell whether a
  // title was cut.
  if (metrics.horizontalAdvance(title) <= width) return title;
  QList<qsizetype> bounds;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
  // Every grapheme boundary, 0 through title.size(); toNextBoundary returns -1 after the last,
  // ending the loop. A ten-letter Latin title gives eleven entries.
  for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary()) bounds.append(at);
  const QString ellipsis(QChar(0x2026));
  // Whole characters from the start (head) and from the end (tail), one
  // at a time, the end first, as long as the line still fits.
  qsizetype head = 0;
  // The search starts from the bare ellipsis; if even that is too wide, the ellipsis alone is
  // returned.
  qsizetype tail = bounds.size() - 1;
  const auto shown = [&](qsizetype h, qsizetype t) {
    return title.left(bounds[h]) + ellipsis + title.mid(bounds[t]);
  };
  bool grew = true;
  // Each pass tries one more grapheme at the end, then one more at the start, each only if the
  // line still fits; it stops when a pass adds nothing or only one grapheme is left out.
  while (grew && head < tail - 1) {
    grew = false;
    if (head < tail - 1 && metrics.horizontalAdvance(shown(head, tail - 1)) <= width) {
      --tail;
      grew = true;
    }
    if (head + 1 < tail && metrics.horizontalAdvance(shown(head + 1, tail)) <= width) {
      ++head;
      grew = true;
    }
  }
  return shown(head, tail);
}

MediaLibraryRowDelegate::MediaLibraryRowDelegate(const MediaLibraryModel* model,
                                                 std::function<MediaLibraryRowActions(const MediaLibraryRow&)> actionsOf,
                                                 QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_actionsOf(std::move(actionsOf)) {}

// (84−36)/2 = 24 pixels below the row top at the standard height; right is one past the last
// pixel, then kPadding in.
QRect MediaLibraryRowDelegate::buttonRect(const QRect& rowRect, Button button, bool deleteShown) {
  const int top = rowRect.top() + (rowRect.height() - kButtonSize) / 2;
  const int right = rowRect.right() - kPadding + 1;
  const QRect removeRect(right - kButtonSize, top, kButtonSize, kButtonSize);
  // A hidden "Delete" gets an empty rect, which contains no point.
  if (button == Button::remove) return deleteShown ? removeRect : QRect();
  if (button == Button::edit) {
    return deleteShown ? removeRect.translated(-(kButtonSize + kButtonGap), 0) : removeRect;
  }
  return {};
}

MediaLibraryRowDelegate::Button MediaLibraryRowDelegate::buttonAt(const QRect& rowRect, const QPoint& pos,
                                                                  const MediaLibraryRowActions& actions) const {
  // Enabled state is not checked: a disabled button still absorbs presses and shows its tooltip,
  // while editorEvent decides whether it fires.
  if (buttonRect(rowRect, Button::edit, actions.deleteShown).contains(pos)) return Button::edit;
  if (actions.deleteShown && buttonRect(rowRect, Button::remove, true).contains(pos)) return Button::remove;
  return Button::none;
}

QSize MediaLibraryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // 320 is used while the option carries no width yet.
  return {option.rect.width() > 0 ? option.rect.width() : 320, kRowHeight};
}

void MediaLibraryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  // Indexes past the model's current row count are skipped rather than read out of range.
  if (!index.isValid() || index.row() >= m_model->rowCount()) return;
  const MediaLibraryRow& row = m_model->rowAt(index.row());
  const MediaLibraryRowActions actions = m_actionsOf ? m_actionsOf(row) : MediaLibraryRowActions{};
  const QRect rect = option.rect;

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // A rounded row on the panel, a little lighter under the pointer.
  const bool hovered = option.state & QStyle::State_MouseOver;
  painter->setPen(QPen(QColor::fromRgba(studio_colors::panelBorder), 1));
  painter->setBrush(hovered ? QColor(24, 34, 53) : QColor(14, 20, 33));
  // Half-pixel insets put the 1-pixel border on whole pixels; 3.5 top and bottom leave about 7
  // pixels between neighbouring cards.
  painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 3.5, -0.5, -3.5), 14, 14);

  const QRect textBox = textBoxOf(rect, actions);
  painter->setFont(titleFont());
  painter->setPen(QColor::fromRgba(kStudioColorScheme.onSurface));
  const QFontMetrics titleMetrics(titleFont());
  painter->drawText(QPoint(textBox.left(), textBox.top() + titleMetrics.ascent()),
                    shownTitle(row.title, textBox.width()));
  painter->setFont(subtitleFont());
  painter->setPen(QColor::fromRgba(studio_colors::mutedText));
  // Myanmar script reaches further below the line than Latin: a little more
  // room under such a title.
  const bool tallTitle = std::any_of(row.title.cbegin(), row.title.cend(),
                                     [](QChar c) { return c.unicode() >= 0x1000 && c.unicode() <= 0x109F; });
  // The subtitle starts one title line lower plus 2 pixels, or 6 when the title holds any
  // character in U+1000–U+109F.
  drawWrapped(painter, row.subtitle, subtitleFont(),
              textBox.adjusted(0, titleMetrics.lineSpacing() + (tallTitle ? 6 : 2), 0, 0), 2);

  const auto drawButton = [&](Button which, const QString& icon, bool enabled, const QColor& color) {
    const QRect box = buttonRect(rect, which, actions.deleteShown);
    // Only an enabled button under the pointer in this very row is highlighted.
    const bool hot = enabled && m_hoverIndex == index && m_hoverButton == which;
    if (hot) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(QColor(255, 255, 255, 24));
      painter->drawEllipse(box);
    }
    const QColor shown = enabled ? color : QColor(110, 118, 134);
    const QPixmap pixmap = materialIcon(icon, shown, kIconSize).pixmap(kIconSize, kIconSize);
    // (36−20)/2 = 8 pixels in from each side centres the icon.
    painter->drawPixmap(box.left() + (kButtonSize - kIconSize) / 2, box.top() + (kButtonSize - kIconSize) / 2, pixmap);
  };
  drawButton(Button::edit, QStringLiteral("edit"), actions.editEnabled, QColor::fromRgba(studio_colors::accent));
  if (actions.deleteShown) {
    drawButton(Button::remove, QStringLiteral("delete_outline"), actions.deleteEnabled,
               QColor::fromRgba(kStudioColorScheme.error));
  }
  painter->restore();
}

bool MediaLibraryRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) {
  if (!index.isValid() || index.row() >= m_model->rowCount()) return false;
  const MediaLibraryRow& row = m_model->rowAt(index.row());
  const MediaLibraryRowActions actions = m_actionsOf ? m_actionsOf(row) : MediaLibraryRowActions{};
  switch (event->type()) {
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const Button over = buttonAt(option.rect, mouse->position().toPoint(), actions);
      // Only a change of row or button repaints the whole viewport, clearing the previous row's
      // highlight too; this needs the delegate's parent to be the view. Returning false leaves the
      // view's own handling in place.
      if (over != m_hoverButton || m_hoverIndex != index) {
        m_hoverIndex = index;
        m_hoverButton = over;
        if (auto* view = qobject_cast<QAbstractItemView*>(parent())) view->viewport()->update();
      }
      return false;
    }
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      m_pressIndex = index;
      m_pressButton = buttonAt(option.rect, mouse->position().toPoint(), actions);
      // A press on a button is consumed so the view does not handle it as a press on the row;
      // elsewhere it passes on.
      return m_pressButton != Button::none;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const Button released = buttonAt(option.rect, mouse->position().toPoint(), actions);
      // A click counts only when press and release land on the same button of the same row;
      // releasing elsewhere cancels it.
      const bool same = m_pressIndex == index && released == m_pressButton && released != Button::none;
      m_pressIndex = QPersistentModelIndex();
      m_pressButton = Button::none;
      if (!same) return false;
      if (released == Button::edit && actions.editEnabled) Q_EMIT editClicked(index.row());
      if (released == Button::remove && actions.deleteEnabled) Q_EMIT deleteClicked(index.row());
      // A click on a disabled button is still consumed, emitting nothing.
      return true;
    }
    case QEvent::MouseButtonDblClick:
      // Double-clicks on a button are consumed so the view does not take them as a double-click on
      // the row.
      return buttonAt(option.rect, static_cast<QMouseEvent*>(event)->position().toPoint(), actions) != Button::none;
    default:
      return false;
  }
}

bool MediaLibraryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
  if (event->type() == QEvent::ToolTip && index.isValid() && index.row() < m_model->rowCount()) {
    const MediaLibraryRowActions actions = m_actionsOf ? m_actionsOf(m_model->rowAt(index.row())) : MediaLibraryRowActions{};
    switch (buttonAt(option.rect, event->pos(), actions)) {
      case Button::edit:
        QToolTip::showText(event->globalPos(), QStringLiteral("Edit"), view);
        return true;
      case Button::remove:
        QToolTip::showText(event->globalPos(), QStringLiteral("Delete"), view);
        return true;
      case Button::none: {
        // A title cut to fit shows whole under the pointer.
        const QString& title = m_model->rowAt(index.row()).title;
        const QRect textBox = textBoxOf(option.rect, actions);
        // Shown only when the pointer is in the text box, subtitle area included, and the title
        // was cut; escaping shows its characters literally, and textBox hides the tip once the
        // pointer leaves it.
        if (textBox.contains(event->pos()) && shownTitle(title, textBox.width()) != title) {
          QToolTip::showText(event->globalPos(), QStringLiteral("<qt>%1</qt>").arg(title.toHtmlEscaped()), view,
                             textBox);
        } else {
          QToolTip::hideText();
        }
        // Returning true keeps the base delegate from showing another tooltip over the row.
        return true;
      }
    }
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace velmora
