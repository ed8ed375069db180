/*
 * A modal dialog that reports a newly created moderator account from a CreatedModerator it holds
 * by value. The setup link sits in a read-only text edit whose fixed height follows the document
 * layout, so the whole link shows and wraps inside a scroll area. "Copy setup link" calls
 * copySetupLink, which writes the link to the clipboard and accepts the dialog; "Done" accepts it
 * directly. The caller decides how long the dialog lives.
 */
#include "moderatorcreateddialog.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextDocument>

#include "colorscheme.h"
#include "materialicons.h"
#include "studiotheme.h"

namespace velmora {

namespace {

// Plain text format, so an e-mail or id is never parsed as rich text; long lines wrap.
QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

ModeratorCreatedDialog::ModeratorCreatedDialog(CreatedModerator created, QWidget* parent)
    : QDialog(parent), m_created(std::move(created)) {
  setObjectName(QStringLiteral("moderatorCreatedDialog"));
  setWindowTitle(QStringLiteral("Moderator account created"));
  setModal(true);
  setMinimumWidth(420);
  resize(520, 320);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(14);

  auto* title = new QLabel(QStringLiteral("Moderator account created"), this);
  title->setObjectName(QStringLiteral("moderatorCreatedTitle"));
  title->setFont(studioFont(20, QFont::Bold));
  column->addWidget(title);

  // The content scrolls, so a long setup link never pushes the buttons away.
  auto* scroll = new QScrollArea(this);
  // A resizable content widget takes the scroll area's width, which is the width the link wraps
  // to.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* lines = new QVBoxLayout(content);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(10);
  lines->addWidget(plainLabel(QStringLiteral("Email: ") + m_created.email, content));
  lines->addWidget(plainLabel(QStringLiteral("Account ID: ") + m_created.uid, content));
  lines->addWidget(plainLabel(QStringLiteral("Send this one-time password setup link to the moderator:"), content));
  // A link is one long word: it wraps anywhere, so every character of it is
  // shown (a label would clip what does not fit), and it stays selectable.
  auto* link = new QTextEdit(content);
  link->setObjectName(QStringLiteral("moderatorSetupLink"));
  link->setReadOnly(true);
  link->setAcceptRichText(false);
  link->setPlainText(m_created.setupLink);
  link->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  link->setFrameShape(QFrame::NoFrame);
  // With both scroll bars off, the edit's height alone must fit the text, which the size
  // connection below keeps true.
  link->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  link->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  link->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0; color: %1; }")
                          .arg(QColor::fromRgba(studio_colors::accent).name()));
  // With a zero document margin, the document height equals the height of its text lines.
  link->document()->setDocumentMargin(0);
  link->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The edit starts one line high, until the layout reports the real document size.
  link->setFixedHeight(link->fontMetrics().lineSpacing());
  connect(link->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, link,
          [link](const QSizeF& size) { link->setFixedHeight(int(std::ceil(size.height())) + 2); });
  lines->addWidget(link);
  lines->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  m_copy = new QPushButton(QStringLiteral("Copy setup link"), this);
  m_copy->setObjectName(QStringLiteral("copySetupLink"));
  m_copy->setProperty("variant", QStringLiteral("text"));
  m_copy->setIcon(materialIcon(QStringLiteral("content_copy"), QColor::fromRgba(studio_colors::accent)));
  m_copy->setCursor(Qt::PointingHandCursor);
  m_done = new QPushButton(QStringLiteral("Done"), this);
  m_done->setObjectName(QStringLiteral("moderatorCreatedDone"));
  m_done->setCursor(Qt::PointingHandCursor);
  // Done is the default button, so Return accepts the dialog.
  m_done->setDefault(true);
  actions->addWidget(m_copy);
  actions->addSpacing(8);
  actions->addWidget(m_done);
  column->addLayout(actions);

  // The copy also closes the dialog through copySetupLink.
  connect(m_copy, &QPushButton::clicked, this, [this] { copySetupLink(m_created, this); });
  connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
}

void copySetupLink(const CreatedModerator& created, QDialog* dialog) {
  // The dialog is checked after the clipboard write; only a dialog that still exists and is
  // visible is accepted.
  const QPointer<QDialog> open(dialog);
  QGuiApplication::clipboard()->setText(created.setupLink, QClipboard::Clipboard);
  if (open && open->isVisible()) open->accept();
}

}  // namespace velmora
