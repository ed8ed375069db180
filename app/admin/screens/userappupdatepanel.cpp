/*
 * Edits the user app update settings: text inputs are bound both ways to text fields of the
 * console state, and the two switches write into m_form. A document listener passes each snapshot
 * to applyUserAppUpdateSnapshot, and a failing or absent stream is recorded in the form. Saving
 * copies the form and hands it, with the console state and a view of the console, to the callable
 * that the context's afterChange returns. That view counts the console as shown while its state is
 * mounted, and sends messages to the message host found at save time for as long as that host
 * lives.
 */
#include "userappupdatepanel.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "cloudservices.h"
#include "colorscheme.h"
#include "consoleview.h"
#include "materialicons.h"
#include "messagebarhost.h"
#include "messagesink.h"
#include "paneldecoration.h"
#include "studioconsolestate.h"
#include "studiotheme.h"
#include "userappupdateswitchrow.h"

namespace velmora {

namespace {

// Static registration that creates the panel for the updates kind, passing the whole context and
// using its widget as the parent.
const SectionBodyRegistration kUpdatesBody{SectionBodyKind::updates, [](const SectionBodyContext& context) -> QWidget* {
                                             return new UserAppUpdatePanel(context, context.context);
                                           }};

QColor muted() { return QColor::fromRgba(studio_colors::mutedText); }

// Message sink over a guarded host: it counts as shown only while the host exists, and messages
// meant for a destroyed host are dropped.
class BarSink final : public MessageSink {
public:
  explicit BarSink(MessageBarHost* host) : m_host(host) {}
  bool isShown() const override { return !m_host.isNull(); }
  void showMessage(const QString& text) override {
    if (m_host) m_host->showMessage(text);
  }

private:
  QPointer<MessageBarHost> m_host;
};

// The console as the save sees it: present while its state is mounted; the
// message bars go to the page that started the save.
class PanelConsoleView final : public ConsoleView {
public:
  // A null host gives no sink, so messageHost() then returns null.
  PanelConsoleView(StudioConsoleState* state, MessageBarHost* host)
      : m_state(state), m_host(host ? std::make_shared<BarSink>(host) : nullptr) {}
  // The state is guarded too, so a destroyed state counts as not shown.
  bool isShown() const override { return m_state && m_state->mounted(); }
  std::shared_ptr<MessageSink> messageHost() override { return m_host; }

private:
  QPointer<StudioConsoleState> m_state;
  std::shared_ptr<MessageSink> m_host;
};

// Keeps an input and a console text field equal in both directions.
void bind(QLineEdit* edit, TextField& field) {
  // textEdited fires only on user input, not on setText, so writing the field's change back into
  // the edit does not echo; the reverse check skips a setText with equal text.
  edit->setText(field.text());
  QObject::connect(edit, &QLineEdit::textEdited, &field, [&field](const QString& text) { field.setText(text); });
  QObject::connect(&field, &TextField::textChanged, edit, [edit](const QString& text) {
    if (edit->text() != text) edit->setText(text);
  });
}

// QPlainTextEdit has only textChanged, which also fires for setPlainText, so both directions
// compare before writing. For example, a field set to "a" calls setPlainText("a"), the edit's
// textChanged then finds the field already "a", and the loop stops.
void bind(QPlainTextEdit* edit, TextField& field) {
  edit->setPlainText(field.text());
  QObject::connect(edit, &QPlainTextEdit::textChanged, &field, [edit, &field] {
    if (field.text() != edit->toPlainText()) field.setText(edit->toPlainText());
  });
  QObject::connect(&field, &TextField::textChanged, edit, [edit](const QString& text) {
    if (edit->toPlainText() != text) edit->setPlainText(text);
  });
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(muted().name()));
  return label;
}

}  // namespace

// A database passed in is used; otherwise the one from documentDatabase() is used further down.
UserAppUpdatePanel::UserAppUpdatePanel(const SectionBodyContext& context, QWidget* parent,
                                       cloud::DocumentDatabase* database)
    : QFrame(parent), m_context(context) {
  StudioConsoleState& state = *context.state;
  setObjectName(QStringLiteral("userAppUpdatePanel"));
  buildPanelDecoration().applyTo(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(0);

  auto* heading = new QLabel(QStringLiteral("User app update"), this);
  heading->setFont(studioFont(20, QFont::Bold));
  column->addWidget(heading);
  column->addSpacing(8);

  m_enabled = new UserAppUpdateSwitchRow(QStringLiteral("Enable update dialog"), this);
  m_enabled->setObjectName(QStringLiteral("updateEnabled"));
  column->addWidget(m_enabled);
  m_required = new UserAppUpdateSwitchRow(QStringLiteral("Required update"), this);
  m_required->setObjectName(QStringLiteral("updateRequired"));
  column->addWidget(m_required);
  // The switches write straight into m_form; onSnapshot sets them with their signals blocked.
  connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) { m_form.enabled = on; });
  connect(m_required, &QAbstractButton::toggled, this, [this](bool on) { m_form.required = on; });
  column->addSpacing(10);

  auto* versionRow = new QHBoxLayout;
  versionRow->setSpacing(12);
  auto* versionBox = new QWidget(this);
  auto* versionColumn = new QVBoxLayout(versionBox);
  versionColumn->setContentsMargins(0, 0, 0, 0);
  versionColumn->setSpacing(4);
  addLineField(versionBox, QStringLiteral("Version"), state.updateVersion, QString(), Qt::ImhNone);
  auto* buildBox = new QWidget(this);
  auto* buildColumn = new QVBoxLayout(buildBox);
  buildColumn->setContentsMargins(0, 0, 0, 0);
  buildColumn->setSpacing(4);
  // Digits keyboard only: what is typed is checked at save time, not filtered.
  addLineField(buildBox, QStringLiteral("Build number"), state.updateBuildNumber, QString(),
               Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
  versionRow->addWidget(versionBox, 1);
  versionRow->addWidget(buildBox, 1);
  column->addLayout(versionRow);
  column->addSpacing(20);

  auto* linksHeading = new QLabel(QStringLiteral("OS-specific update links"), this);
  linksHeading->setFont(studioFont(16, QFont::DemiBold));
  column->addWidget(linksHeading);
  column->addSpacing(4);
  auto* linksNote = new QLabel(
      QStringLiteral("Paste a direct installer/file URL for each OS. The user app opens the matching link for that device."),
      this);
  linksNote->setWordWrap(true);
  linksNote->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(muted().name()));
  column->addWidget(linksNote);
  column->addSpacing(10);

  auto* fields = new QWidget(this);
  auto* fieldColumn = new QVBoxLayout(fields);
  fieldColumn->setContentsMargins(0, 0, 0, 0);
  fieldColumn->setSpacing(4);
  const Qt::InputMethodHints urlHints = Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
  // One URL field for each entry of kUpdatePlatforms, bound to the state field that
  // updateLinkField returns for the platform's key; the result is dereferenced, so every key needs
  // a field.
  for (const UpdatePlatform& platform : kUpdatePlatforms) {
    addLineField(fields, QString::fromLatin1(platform.label), *updateLinkField(state, QString::fromLatin1(platform.key)),
                 QStringLiteral("https://…"), urlHints);
    fieldColumn->addSpacing(8);
  }
  addLineField(fields, QStringLiteral("Legacy direct APK link (older app builds only)"), state.updateLegacyLink,
               QStringLiteral("https://…/app.apk"), urlHints);
  fieldColumn->addSpacing(8);
  fieldColumn->addWidget(fieldLabel(QStringLiteral("Release notes"), fields));
  m_notes = new QPlainTextEdit(fields);
  m_notes->setObjectName(QStringLiteral("updateReleaseNotes"));
  m_notes->setAccessibleName(QStringLiteral("Release notes"));
  m_notes->setTabChangesFocus(true);
  bind(m_notes, state.updateReleaseNotes);
  // Each edit refits the height, so the box grows with the text up to six lines.
  connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { fitNotesHeight(); });
  fieldColumn->addWidget(m_notes);
  column->addWidget(fields);
  column->addSpacing(18);
  // Sized once now with the estimated chrome, since the field is not laid out yet; showEvent sizes
  // it again.
  fitNotesHeight();

  m_save = new QPushButton(QStringLiteral("Save update"), this);
  m_save->setObjectName(QStringLiteral("saveUserAppUpdate"));
  m_save->setCursor(Qt::PointingHandCursor);
  m_save->setIcon(materialIcon(QStringLiteral("system_update"), QColor::fromRgba(kStudioColorScheme.onPrimary)));
  m_save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(m_save);
  connect(m_save, &QPushButton::clicked, this, [this] { save(); });

  if (!database) database = documentDatabase();
  if (database) {
    m_stream = database->listenDocument(
        QString::fromLatin1(kUserAppUpdatePath), this,
        [this](const cloud::DocumentSnapshot& snapshot) { onSnapshot(snapshot); },
        // A failing stream leaves the form usable with its current texts; a
        // save then says why it cannot run until a snapshot arrives.
        [this](const cloud::CloudError&) { m_form.streamFailed = true; });
  } else {
    // Without a database there is no stream, which the form treats like a failed one.
    m_form.streamFailed = true;
  }
}

UserAppUpdatePanel::~UserAppUpdatePanel() = default;

// Refits once the panel is shown, when the viewport has a real height to measure the chrome from.
void UserAppUpdatePanel::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  fitNotesHeight();
}

// Requires `parent` to have a QVBoxLayout, as each box here is given one before its fields are
// added; the caption and the edit are appended to it, and the edit is bound to `field`.
QLineEdit* UserAppUpdatePanel::addLineField(QWidget* parent, const QString& label, TextField& field,
                                            const QString& hint, Qt::InputMethodHints hints) {
  auto* layout = static_cast<QVBoxLayout*>(parent->layout());
  layout->addWidget(fieldLabel(label, parent));
  auto* edit = new QLineEdit(parent);
  edit->setAccessibleName(label);
  edit->setPlaceholderText(hint);
  edit->setInputMethodHints(hints);
  bind(edit, field);
  layout->addWidget(edit);
  return edit;
}

// Returns the first child edit whose accessible name equals `label`, the caption text that
// addLineField set, or null.
QLineEdit* UserAppUpdatePanel::lineEdit(const QString& label) const {
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    if (edit->accessibleName() == label) return edit;
  }
  return nullptr;
}

void UserAppUpdatePanel::fitNotesHeight() {
  // At least 3 and at most 6 visible lines; the text scrolls beyond that.
  const int line = m_notes->fontMetrics().lineSpacing();
  // The frame, the style's padding and the document margins around the lines;
  // measured once the field is laid out.
  const int margins = 2 * int(m_notes->document()->documentMargin());
  // Once laid out, the chrome is the measured gap between the widget and its viewport; before that
  // it is estimated as the frame on both sides plus 16.
  const int chrome = m_notes->isVisible() && m_notes->viewport()->height() > 0
                         ? m_notes->height() - m_notes->viewport()->height()
                         : 2 * m_notes->frameWidth() + 16;
  // The plain text document layout reports its height in lines, so 1 line gives 3, 4 lines give 4
  // and 10 give 6. With 18 px spacing, margins 8 and chrome 10, 4 lines give 90 px.
  const int lines = qBound(3, int(m_notes->document()->size().height()), 6);
  m_notes->setFixedHeight(lines * line + margins + chrome);
}

void UserAppUpdatePanel::onSnapshot(const cloud::DocumentSnapshot& snapshot) {
  // A snapshot that the helper does not apply leaves the switches as they are.
  if (!applyUserAppUpdateSnapshot(*m_context.state, m_form, snapshot)) return;
  // The blockers keep setChecked from running the toggled handlers; m_form already holds these
  // values.
  const QSignalBlocker blockEnabled(m_enabled);
  const QSignalBlocker blockRequired(m_required);
  m_enabled->setChecked(m_form.enabled);
  m_required->setChecked(m_form.required);
}

void UserAppUpdatePanel::save() {
  auto view = std::make_shared<PanelConsoleView>(m_context.state, MessageBarHost::of(this));
  StudioConsoleState* state = m_context.state;
  // The form is copied, so edits made after the click do not change this save.
  const UserAppUpdateFormState form = m_form;
  // afterChange returns a callable that is called at once. The work it wraps captures the state
  // pointer, the copied form and the shared view, not the panel.
  m_context.afterChange([state, form, view] { runUserAppUpdateSave(*state, form, view); })();
}

}  // namespace velmora
