/*
 * Builds the modal delete confirmation: a heading, the text from deleteConfirmationText for the
 * item's title, and two buttons. Cancel ends the dialog with cancelled (1) and Delete with
 * confirmed (2). Escape or the window's close goes through QDialog's reject, whose code 0 equals
 * noAnswer.
 */
#include "medialibrarydeletedialog.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "colorscheme.h"
#include "medialibrarystate.h"
#include "studiotheme.h"

namespace velmora {

MediaLibraryDeleteDialog::MediaLibraryDeleteDialog(const QString& title, QWidget* parent)
    : QDialog(parent), m_content(deleteConfirmationText(title)) {
  setObjectName(QStringLiteral("mediaLibraryDeleteDialog"));
  setWindowTitle(QStringLiteral("Delete media?"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 18);
  column->setSpacing(16);
  auto* heading = new QLabel(QStringLiteral("Delete media?"), this);
  heading->setObjectName(QStringLiteral("mediaLibraryDeleteTitle"));
  heading->setTextFormat(Qt::PlainText);
  heading->setFont(studioFont(22, QFont::Normal));
  column->addWidget(heading);
  auto* content = new QLabel(m_content, this);
  content->setObjectName(QStringLiteral("mediaLibraryDeleteContent"));
  content->setTextFormat(Qt::PlainText);
  content->setWordWrap(true);
  content->setMinimumWidth(320);
  content->setMaximumWidth(520);
  content->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(kStudioColorScheme.onSurfaceVariant).name()));
  column->addWidget(content);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setProperty("variant", QStringLiteral("text"));
  // With autoDefault off on both buttons, pressing Enter presses neither, so Delete is never
  // chosen by Enter alone.
  m_cancel->setAutoDefault(false);
  buttons->addWidget(m_cancel);
  m_delete = new QPushButton(QStringLiteral("Delete"), this);
  m_delete->setAutoDefault(false);
  buttons->addWidget(m_delete);
  column->addLayout(buttons);
  connect(m_cancel, &QPushButton::clicked, this, [this] { done(cancelled); });
  connect(m_delete, &QPushButton::clicked, this, [this] { done(confirmed); });
}

QString MediaLibraryDeleteDialog::contentText() const { return m_content; }

}  // namespace velmora
