/*
 * Builds the ads section body: a form whose fields are bound to members of StudioConsoleState,
 * with Save and Cancel buttons, above a live list of the `ads` collection ordered by createdAt.
 * The panel keeps no form data itself. Saving, editing, cancelling, deleting and picking an image
 * are free functions that act on the console state, and sync redraws the heading and buttons
 * whenever the state emits changed. Each action that may report messages or refresh gets a new
 * AdsPanelView built from the current context.
 */
#include "adspanel.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "adspanelview.h"
#include "admin/adform.h"
#include "imagechooserfield.h"
#include "labeledtextfield.h"
#include "listeddocumentlist.h"
#include "paneldecoration.h"
#include "studioconsolestate.h"
#include "studiotheme.h"
#include "veneer/binding.h"
#include "file_selector/file_selector.h"

namespace velmora {

namespace {

const QString kAdGlyph = QStringLiteral("campaign");
const QString kEditGlyph = QStringLiteral("edit");
const QString kDeleteGlyph = QStringLiteral("delete");
constexpr int kFieldGap = 12;

// Registers the factory for SectionBodyKind::ads; the new panel's parent is the context's
// `context` widget.
const SectionBodyRegistration kAdsBody{SectionBodyKind::ads, [](const SectionBodyContext& context) -> QWidget* {
                                         return new AdsPanel(context, context.context);
                                       }};

// Answers null while veneer::Binding is not initialized, so pickAdImage can receive a null
// selector. Otherwise it answers the service registered under kPluginName.
file_selector::FileSelectorService* fileSelector() {
  if (!veneer::Binding::isInitialized()) return nullptr;
  return veneer::Binding::ensureInitialized().serviceAs<file_selector::FileSelectorService>(
      QString::fromLatin1(file_selector::kPluginName));
}

}  // namespace

AdsPanel::AdsPanel(const SectionBodyContext& context, QWidget* parent) : QFrame(parent), m_context(context) {
  setObjectName(QStringLiteral("adsPanel"));
  buildPanelDecoration().applyTo(this);
  // The fields below get pointers to members of this state, so the state holds what is typed.
  StudioConsoleState& state = *m_context.state;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInnerMargin, kInnerMargin, kInnerMargin, kInnerMargin);
  column->setSpacing(kFieldGap);

  m_heading = new QLabel(this);
  m_heading->setObjectName(QStringLiteral("adsHeading"));
  m_heading->setTextFormat(Qt::PlainText);
  m_heading->setFont(studioFont(20, QFont::ExtraBold));
  column->addWidget(m_heading);

  // Each built field is appended to m_fields in creation order, which textFields exposes. The
  // image chooser sits between the photo link and the action URL but is not in that list.
  const auto addField = [&](TextField& field, const QString& label) {
    LabeledTextField* built = buildLabeledTextField(&field, label, this);
    m_fields.append(built);
    column->addWidget(built);
  };
  addField(state.adTitle, QStringLiteral("Ad title"));
  addField(state.adSubtitle, QStringLiteral("Ad subtitle"));
  addField(state.adImageUrl, QStringLiteral("Ad photo link"));
  // The chooser is bound to state.adImageBase64, and its button runs chooseImage.
  m_image = new ImageChooserField(&state.adImageBase64, QStringLiteral("Ad image"), [this] { chooseImage(); }, this);
  column->addWidget(m_image);
  addField(state.adActionUrl, QStringLiteral("Action URL"));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  // The Save text is left to sync, which picks it by editing mode.
  m_save = new QPushButton(this);
  m_save->setObjectName(QStringLiteral("adsSave"));
  m_save->setCursor(Qt::PointingHandCursor);
  connect(m_save, &QPushButton::clicked, this, [this] { save(); });
  buttons->addWidget(m_save, 1);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setObjectName(QStringLiteral("adsCancel"));
  m_cancel->setProperty("variant", QStringLiteral("outlined"));
  m_cancel->setCursor(Qt::PointingHandCursor);
  connect(m_cancel, &QPushButton::clicked, this, [this] { cancelEditing(); });
  buttons->addWidget(m_cancel);
  column->addLayout(buttons);

  ListedDocumentList::RowSpec rows;
  rows.glyph = kAdGlyph;
  rows.title = [](const cloud::DocumentSnapshot& document) { return listedAdTitle(document); };
  rows.subtitle = [](const cloud::DocumentSnapshot& document) { return listedAdSubtitle(document); };
  rows.actions = {
      {kEditGlyph, QStringLiteral("Edit"), [this](const cloud::DocumentSnapshot& document) { edit(document); }},
      {kDeleteGlyph, QStringLiteral("Delete"), [this](const cloud::DocumentSnapshot& document) { remove(document); }},
  };
  // The query orders `ads` by createdAt; "No admin ads yet." shows while it has no rows.
  m_list = new ListedDocumentList(cloud::Query(QStringLiteral("ads")).orderBy(QStringLiteral("createdAt"), true),
                                  QStringLiteral("No admin ads yet."), std::move(rows), this);
  column->addSpacing(6);
  column->addWidget(m_list);

  // Any change of the state re-runs sync, so the heading and buttons follow editedAdId whoever
  // sets it.
  connect(&state, &StudioConsoleState::changed, this, [this] { sync(); });
  sync();
}

// Takes the new context so that later actions use its state, refresh and afterChange, then
// redraws.
void AdsPanel::refreshSectionBody(const SectionBodyContext& context) {
  m_context = context;
  sync();
}

// Editing mode is exactly whether editedAdId holds a value, and Cancel shows only then.
void AdsPanel::sync() {
  const bool editing = m_context.state->editedAdId.has_value();
  m_heading->setText(adFormHeading(editing));
  m_save->setText(adSaveButtonText(editing));
  m_cancel->setVisible(editing);
}

void AdsPanel::save() {
  // Each save gets its own view, holding the refresh and the message host found now.
  auto view = std::make_shared<AdsPanelView>(m_context.state, this, m_context.refresh);
  // Runs on by itself; it reports its own failure.
  runAdSaveAction(*m_context.state, std::move(view));
}

void AdsPanel::cancelEditing() {
  // afterChange wraps the change, and the callable it returns is invoked at once.
  m_context.afterChange([state = m_context.state] { cancelAdEditing(*state); })();
}

void AdsPanel::edit(const cloud::DocumentSnapshot& document) {
  // The row's snapshot is captured by value, so the change does not depend on the row still
  // existing.
  m_context.afterChange([state = m_context.state, document] { openAdForEditing(*state, document); })();
}

void AdsPanel::remove(const cloud::DocumentSnapshot& document) {
  // The delete works from the row's snapshot and reports through a fresh view.
  runAdDeleteAction(document, std::make_shared<AdsPanelView>(m_context.state, this, m_context.refresh));
}

// pickAdImage receives the state, the selector (possibly null) and a view for messages and
// refresh.
void AdsPanel::chooseImage() {
  StudioConsoleState* state = m_context.state;
  auto view = std::make_shared<AdsPanelView>(state, this, m_context.refresh);
  m_context.afterChange([state, view] { pickAdImage(*state, fileSelector(), view); })();
}

}  // namespace velmora
