/*
 * A line edit with a QLabel child placed by hand, either inside the field or floating on its top
 * border. Every placement goes through placeLabel, which recomputes the floating state, colour,
 * font and position. placeLabel runs on text changes, on changes pushed by the controller, on the
 * edit's focus, move, resize and show events, and on this widget's own resize. Text flows both
 * ways between the edit and the optional TextField controller, which this widget watches but does
 * not own.
 */
#include "labeledtextfield.h"

#include <QtCore/QEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "colorscheme.h"
#include "studiotheme.h"
#include "textfield.h"

namespace velmora {

namespace {

// Room above the field for the floating label's upper half.
constexpr int kLabelOverhang = 8;
// Horizontal offset of the label text from the field's left edge; placeLabel subtracts 4 to undo
// the label's own 4 px side padding.
constexpr int kLabelInset = 10;

}  // namespace

LabeledTextField::LabeledTextField(TextField* controller, const QString& label, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("labeledTextField"));
  auto* column = new QVBoxLayout(this);
  // The top margin leaves kLabelOverhang pixels above the field, so a floating label centred on
  // the border is not clipped.
  column->setContentsMargins(0, kLabelOverhang, 0, 0);
  column->setSpacing(0);

  m_edit = new QLineEdit(this);
  m_edit->setObjectName(QStringLiteral("labeledTextFieldEdit"));
  m_edit->setAccessibleName(label);
  m_edit->setInputMethodHints(Qt::ImhNone);
  m_edit->setFont(studioFont(15));
  // When focused, the border grows by 1 px and the padding shrinks by 1 px, so the text stays put:
  // 1 + 12 = 2 + 11 = 13 px.
  m_edit->setStyleSheet(
      QStringLiteral("QLineEdit { background: transparent; border: 1px solid %1; border-radius: 4px;"
                     " padding: 12px 12px; }"
                     "QLineEdit:focus { border: 2px solid %2; padding: 11px 11px; }")
          .arg(QColor::fromRgba(kStudioColorScheme.outline).name(), QColor::fromRgba(kStudioColorScheme.primary).name()));
  if (controller) m_edit->setText(controller->text());
  column->addWidget(m_edit);

  m_label = new QLabel(label, this);
  m_label->setObjectName(QStringLiteral("labeledTextFieldLabel"));
  m_label->setTextFormat(Qt::PlainText);
  // Clicks pass through the label to the edit underneath.
  m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_label->setAutoFillBackground(false);

  // textEdited fires only for user edits, so text set from code is never pushed back into the
  // controller.
  connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (m_controller) m_controller->setText(text);
  });
  // Whoever sets the text (typing, the controller, a form filled from code).
  connect(m_edit, &QLineEdit::textChanged, this, [this] { placeLabel(); });
  if (controller) {
    connect(controller, &TextField::textChanged, this, [this](const QString& text) {
      // The text is set only when it differs, which ends the round trip of a typed change that the
      // controller echoes back.
      if (m_edit->text() != text) m_edit->setText(text);
      placeLabel();
    });
  }
  m_edit->installEventFilter(this);
  placeLabel();
}

QString LabeledTextField::label() const { return m_label->text(); }

bool LabeledTextField::eventFilter(QObject* watched, QEvent* event) {
  // The label sits on the field's border: it follows the field's focus and
  // its place, which the layout may set after this widget was resized.
  if (watched == m_edit) {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
        placeLabel();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LabeledTextField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeLabel();
}

void LabeledTextField::placeLabel() {
  // The label floats while the edit has focus or holds any text.
  m_floats = m_edit->hasFocus() || !m_edit->text().isEmpty();
  const QColor colour = m_edit->hasFocus() ? QColor::fromRgba(kStudioColorScheme.primary)
                                           : QColor::fromRgba(studio_colors::mutedText);
  // The floating label masks the border behind it with the panel's fill.
  m_label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding: 0 4px; }")
                             .arg(colour.name(), m_floats ? QColor::fromRgba(studio_colors::panelFill).name()
                                                          : QStringLiteral("transparent")));
  m_label->setFont(studioFont(m_floats ? 12 : 15));
  m_label->adjustSize();
  const int editTop = m_edit->geometry().top();
  if (m_floats) {
    // Centres the label on the top border; with editTop 8 and a 16 px high label, the label sits
    // at y 0, and its text starts at x 6 + 4 = 10.
    m_label->move(kLabelInset - 4, editTop - m_label->height() / 2);
  } else {
    // Resting inside the field: x 8 plus the 4 px padding puts the text at 12, in line with the
    // edit's 12 px padding, and the label is vertically centred.
    m_label->move(kLabelInset + 2 - 4, editTop + (m_edit->height() - m_label->height()) / 2);
  }
  // Keeps the label above the edit in stacking order so it masks the border.
  m_label->raise();
}

LabeledTextField* buildLabeledTextField(TextField* controller, const QString& label, QWidget* parent) {
  return new LabeledTextField(controller, label, parent);
}

}  // namespace velmora
