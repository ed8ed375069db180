/*
 * Builds a bordered frame holding a heading, a preview box, a status label and the Clear and
 * Choose buttons. Everything it shows is derived from the controller's text by rebuild(), which
 * runs once in the constructor and again on each textChanged. Clear empties that text through the
 * controller. Choose only calls the caller's callback. The controller is held by a QPointer, so
 * once it is gone rebuild() shows the empty state.
 */
#include "imagechooserfield.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "colorscheme.h"
#include "elidinglabel.h"
#include "imagetext.h"
#include "materialicons.h"
#include "studiotheme.h"
#include "textfield.h"

namespace velmora {

namespace {

// The decoded image scaled to cover the preview box, with its rounded corners.
QPixmap previewPixmap(const QImage& image, qreal dpr) {
  const QSize box(ImageChooserField::kPreviewWidth, ImageChooserField::kPreviewHeight);
  // The pixmap is sized in device pixels, and the device pixel ratio is set so that drawing below
  // stays in logical units.
  QPixmap pixmap(box * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, box.width(), box.height()), 10, 10);
  painter.setClipPath(clip);
  // Expanding keeps the aspect ratio and covers the whole box; the excess is cropped evenly. For a
  // 200×100 image at ratio 1, the 96×72 box gives a 144×72 scale, and the source starts at x 24, y
  // 0.
  const QImage scaled = image.scaled(box * dpr, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  const QRectF source((scaled.width() - box.width() * dpr) / 2, (scaled.height() - box.height() * dpr) / 2,
                      box.width() * dpr, box.height() * dpr);
  painter.drawImage(QRectF(0, 0, box.width(), box.height()), scaled, source);
  return pixmap;
}

}  // namespace

ImageChooserField::ImageChooserField(TextField* controller, QString label, std::function<void()> onChoose,
                                     QWidget* parent)
    : QFrame(parent), m_controller(controller), m_onChoose(std::move(onChoose)) {
  setObjectName(QStringLiteral("imageChooserField"));
  setStyleSheet(QStringLiteral("QFrame#imageChooserField { border: 1px solid rgb(93, 106, 127); border-radius: 14px; }"
                               "QFrame#imageChooserPreview { background: rgb(11, 18, 32); border: 1px solid "
                               "rgb(38, 50, 71); border-radius: 10px; }"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(0);

  auto* heading = new QLabel(label, this);
  heading->setObjectName(QStringLiteral("imageChooserLabel"));
  // The caller's label is shown as plain text and never parsed as markup.
  heading->setTextFormat(Qt::PlainText);
  heading->setFont(studioFont(14, QFont::ExtraBold));
  column->addWidget(heading);
  column->addSpacing(8);

  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  m_previewBox = new QLabel(this);
  m_previewBox->setObjectName(QStringLiteral("imageChooserPreview"));
  m_previewBox->setFixedSize(kPreviewWidth, kPreviewHeight);
  m_previewBox->setAlignment(Qt::AlignCenter);
  row->addWidget(m_previewBox);
  m_status = new ElidingLabel(QString(), 2, this);
  m_status->setObjectName(QStringLiteral("imageChooserStatus"));
  m_status->setColor(QColor::fromRgba(studio_colors::mutedText));
  row->addWidget(m_status, 1, Qt::AlignVCenter);
  m_clear = new QPushButton(QStringLiteral("Clear image"), this);
  m_clear->setObjectName(QStringLiteral("imageChooserClear"));
  m_clear->setProperty("variant", QStringLiteral("text"));
  m_clear->setIcon(materialIcon(QStringLiteral("delete_outline"), QColor::fromRgba(kStudioColorScheme.primary), 18));
  m_clear->setCursor(Qt::PointingHandCursor);
  connect(m_clear, &QPushButton::clicked, this, [this] {
    // The clear goes through the controller, so the field's looks stay derived from its text.
    if (m_controller) m_controller->clear();
  });
  row->addWidget(m_clear);
  column->addLayout(row);
  column->addSpacing(10);

  m_choose = new QPushButton(QStringLiteral("Choose image"), this);
  m_choose->setObjectName(QStringLiteral("imageChooserChoose"));
  m_choose->setProperty("variant", QStringLiteral("tonal"));
  m_choose->setIcon(
      materialIcon(QStringLiteral("photo_library"), QColor::fromRgba(kStudioColorScheme.onSecondaryContainer), 18));
  m_choose->setCursor(Qt::PointingHandCursor);
  // The Choose button spans the whole width of the column.
  m_choose->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(m_choose, &QPushButton::clicked, this, [this] {
    if (m_onChoose) m_onChoose();
  });
  column->addWidget(m_choose);

  // Without a controller nothing is connected, and the field keeps showing the empty state.
  if (m_controller) connect(m_controller, &TextField::textChanged, this, &ImageChooserField::rebuild);
  rebuild();
}

QString ImageChooserField::statusText() const { return m_status->text(); }

void ImageChooserField::rebuild() {
  const QString text = m_controller ? m_controller->text() : QString();
  // Text that is only whitespace counts as no image.
  const bool hasImage = !text.trimmed().isEmpty();
  QImage image;
  // A failed decode or load leaves the image null, which selects the icon branch below.
  if (const std::optional<QByteArray> bytes = decodeImageText(text)) image.loadFromData(*bytes);

  if (!image.isNull()) {
    m_preview = Preview::image;
    m_previewBox->setPixmap(previewPixmap(image, devicePixelRatioF()));
  } else {
    // Non-blank text that gives no image shows the broken-image icon rather than the empty one.
    m_preview = hasImage ? Preview::undecodable : Preview::empty;
    const QColor accent = QColor::fromRgba(studio_colors::accent);
    m_previewBox->setPixmap(
        materialIcon(hasImage ? QStringLiteral("broken_image") : QStringLiteral("image"), accent, 28).pixmap(28, 28));
  }
  // The status and the Clear button depend on hasImage alone, so undecodable text still offers
  // Clear.
  m_status->setText(hasImage ? QStringLiteral("Image ready") : QStringLiteral("No image selected"));
  m_clear->setVisible(hasImage);
}

}  // namespace velmora
