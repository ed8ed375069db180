/*
 * Builds the genre home-section panel and wires its controls to the write helpers. The name field
 * and Add run an action the caller supplies, the two tonal buttons run coroutines guarded by a
 * busy flag, and the row list's signals become visibility, move, drop, rename and delete writes.
 * The list is fed from a live query on the genre sections collection ordered by "order". Every
 * snapshot is folded into an object keyed by document id and merged with the built-in rows, and
 * the result replaces the whole shown list. Each write gets its own message sink tied to the panel
 * by a guarded pointer, so messages stop once the panel is gone while the write itself may still
 * finish.
 */
#include "genresectionspanel.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "cloud/database.h"
#include "cloudservices.h"
#include "colorscheme.h"
#include "homesectionbusybutton.h"
#include "homesectionbuttonflow.h"
#include "homesectioncollection.h"
#include "homesectionmessagesink.h"
#include "homesectionrow.h"
#include "homesectionrules.h"
#include "homesectiontextdialog.h"
#include "homesectionwrites.h"
#include "materialicons.h"
#include "paneldecoration.h"
#include "sectionbodies.h"
#include "sectionorderlist.h"
#include "studioconsolestate.h"
#include "studiotheme.h"
#include "textfield.h"

namespace velmora {

namespace {

constexpr int kPadding = 18;

// Every button icon is an 18-pixel material glyph drawn in the given ARGB colour.
QIcon buttonIcon(const QString& glyph, QRgb color) { return materialIcon(glyph, QColor::fromRgba(color), 18); }

// The genres section body: the panel is built on the console state's new-genre text with no
// action, and the add action is set afterwards because it needs a guarded pointer to a panel that
// only exists once it is constructed.
const SectionBodyRegistration kGenresBody{SectionBodyKind::genres, [](const SectionBodyContext& context) -> QWidget* {
  StudioConsoleState* state = context.state;
  auto* panel = new GenreSectionsPanel(state->newGenre, {}, context.context);
  // Reads null once the panel is destroyed, and a sink built from it then shows nothing.
  QPointer<GenreSectionsPanel> shown(panel);
  // The console's add action: the write runs on against the console state
  // after the page closes; its messages reach the panel while it is shown.
  panel->setAddAction(context.afterChange([state, shown] {
    // A fresh sink for each run; the write is handed the whole console state rather than the
    // field's text.
    addGenreSection(*state, std::make_shared<HomeSectionMessageSink>(shown.data()));
  }));
  return panel;
}};

}  // namespace

// m_newGenre is held by reference, so the console state's text holder must outlive the panel.
GenreSectionsPanel::GenreSectionsPanel(TextField& newGenre, std::function<void()> addAction, QWidget* parent)
    : QFrame(parent), m_newGenre(newGenre), m_addAction(std::move(addAction)) {
  setObjectName(QStringLiteral("genreSectionsPanel"));
  buildPanelDecoration().applyTo(this);
  const StudioColorScheme& s = kStudioColorScheme;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(0);

  auto* heading = new QLabel(QStringLiteral("Home section order"), this);
  heading->setObjectName(QStringLiteral("panelHeading"));
  heading->setFont(studioFont(20, QFont::Bold));
  heading->setStyleSheet(QStringLiteral("background: transparent;"));
  column->addWidget(heading);
  column->addSpacing(14);

  auto* fieldLabel = new QLabel(QStringLiteral("New genre"), this);
  fieldLabel->setStyleSheet(QStringLiteral("background: transparent; color: rgb(170, 180, 200);"));
  fieldLabel->setFont(studioFont(12));
  column->addWidget(fieldLabel);
  column->addSpacing(4);
  auto* addRow = new QHBoxLayout;
  addRow->setSpacing(12);
  // The field starts with the text already held in the console state, so text typed before this
  // panel was built shows again.
  m_nameField = new QLineEdit(newGenre.text(), this);
  m_nameField->setObjectName(QStringLiteral("newGenre"));
  m_nameField->setAccessibleName(QStringLiteral("New genre"));
  fieldLabel->setBuddy(m_nameField);
  addRow->addWidget(m_nameField, 1);
  m_addButton = new QPushButton(QStringLiteral("Add"), this);
  m_addButton->setObjectName(QStringLiteral("addGenre"));
  m_addButton->setIcon(buttonIcon(QStringLiteral("add"), s.onPrimary));
  m_addButton->setCursor(Qt::PointingHandCursor);
  addRow->addWidget(m_addButton);
  column->addLayout(addRow);
  column->addSpacing(12);

  m_buttonRow = new HomeSectionButtonFlow(10, this);
  // The busy text is empty, so the label stays the same while the action runs; only the disabled
  // state and the spinner show that it is running.
  m_defaultsButton = new HomeSectionBusyButton(QStringLiteral("Add default genre list"),
                                               buttonIcon(QStringLiteral("playlist_add"), s.onSecondaryContainer),
                                               QString(), this);
  m_defaultsButton->setObjectName(QStringLiteral("addDefaultGenres"));
  m_defaultsButton->setProperty("variant", QStringLiteral("tonal"));
  m_syncButton = new HomeSectionBusyButton(QStringLiteral("Sync current media genres"),
                                           buttonIcon(QStringLiteral("sync"), s.onSecondaryContainer), QString(), this);
  m_syncButton->setObjectName(QStringLiteral("syncMediaGenres"));
  m_syncButton->setProperty("variant", QStringLiteral("tonal"));
  m_buttonRow->addButton(m_defaultsButton);
  m_buttonRow->addButton(m_syncButton);
  column->addWidget(m_buttonRow);
  column->addSpacing(16);

  m_list = new SectionOrderList(this);
  column->addWidget(m_list);

  // The field and the console's text holder follow each other.
  connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) { m_newGenre.setText(text); });
  connect(&m_newGenre, &TextField::textChanged, this, [this](const QString& text) {
    // The comparison skips setText when the change came from this field's own edit. Without it,
    // setText would move the cursor to the end on every keystroke.
    if (m_nameField->text() != text) m_nameField->setText(text);
  });
  // Return in the field and the Add button run the same action.
  connect(m_nameField, &QLineEdit::returnPressed, this, &GenreSectionsPanel::runAdd);
  connect(m_addButton, &QPushButton::clicked, this, &GenreSectionsPanel::runAdd);
  connect(m_defaultsButton, &QPushButton::clicked, this, &GenreSectionsPanel::runAddDefaultGenres);
  connect(m_syncButton, &QPushButton::clicked, this, &GenreSectionsPanel::runSyncMediaGenres);
  connect(m_list, &SectionOrderList::visibilityToggled, this, &GenreSectionsPanel::runVisibility);
  connect(m_list, &SectionOrderList::moveRequested, this, &GenreSectionsPanel::runMove);
  connect(m_list, &SectionOrderList::dropRequested, this, &GenreSectionsPanel::runDrop);
  connect(m_list, &SectionOrderList::renameRequested, this, &GenreSectionsPanel::runRename);
  connect(m_list, &SectionOrderList::deleteRequested, this, &GenreSectionsPanel::runDelete);

  // Until the first snapshot (and after a stream error) the built-in rows.
  showStored(mergeHomeSections(Value::object()));
  // Subscribing comes after the default rows are shown, so a missing database still leaves a
  // usable list.
  listen();
}

GenreSectionsPanel::~GenreSectionsPanel() = default;

void GenreSectionsPanel::listen() {
  cloud::DocumentDatabase* database = documentDatabase();
  // With no document database, the panel keeps the built-in rows and never subscribes.
  if (!database) return;
  m_subscription = database->listenQuery(
      cloud::Query(QString::fromLatin1(kGenreSectionsCollection)).orderBy(QStringLiteral("order")), this,
      [this](const cloud::QuerySnapshot& snapshot) {
        Value stored = Value::object();
        // Each document's data goes under its id; for example, documents a and b give {a: …, b:
        // …}, which mergeHomeSections then combines with the built-in rows.
        for (const cloud::DocumentSnapshot& doc : snapshot.docs) stored[doc.id.toStdString()] = doc.data;
        showStored(mergeHomeSections(stored));
      },
      [this](const cloud::CloudError&) { showStored(mergeHomeSections(Value::object())); });
}

void GenreSectionsPanel::showStored(const QList<HomeSection>& sections) { m_list->setSections(sections); }

void GenreSectionsPanel::runAdd() {
  // Does nothing until an add action is set; the section registration sets one right after
  // construction.
  if (m_addAction) m_addAction();
}

void GenreSectionsPanel::runAddDefaultGenres() {
  // Two runs side by side would both read the collection before either
  // commits, and both write the same rows.
  runWhileBusy(&GenreSectionsPanel::m_addingDefaults, m_defaultsButton, addDefaultGenres);
}

void GenreSectionsPanel::runSyncMediaGenres() {
  runWhileBusy(&GenreSectionsPanel::m_syncing, m_syncButton, syncMediaGenreSections);
}

// running points at one of the two flags, so adding defaults and syncing each guard only
// themselves: one may run while the other does, but neither runs twice at once.
void GenreSectionsPanel::runWhileBusy(bool GenreSectionsPanel::*running, HomeSectionBusyButton* button,
                                      QCoro::Task<void> (*action)(std::shared_ptr<MessageSink>)) {
  // The button is disabled while busy, but these actions are public, so the flag also stops a
  // second call made from code.
  if (this->*running) return;
  this->*running = true;
  button->setBusy(true);
  QPointer<GenreSectionsPanel> self(this);
  // The coroutine starts here with its own sink. The completion callback checks self because the
  // task may end after the panel is deleted; the button is the panel's child, so neither it nor
  // the flag is touched then.
  QCoro::connect(action(std::make_shared<HomeSectionMessageSink>(this)), this, [self, running, button] {
    if (!self) return;
    self.data()->*running = false;
    button->setBusy(false);
  });
}

void GenreSectionsPanel::runVisibility(int index, bool visible) {
  const QList<HomeSection>& sections = m_list->sections();
  // Indices come from row signals and are checked against the current rows, which a snapshot may
  // have replaced in the meantime.
  if (index < 0 || index >= sections.size()) return;
  QPointer<GenreSectionsPanel> self(this);
  // The switch has already flipped on screen; the callback learns whether the write went through.
  QCoro::connect(setHomeSectionVisible(sections.at(index), visible, std::make_shared<HomeSectionMessageSink>(this)),
                 this, [self](bool written) {
                   // A refused write changes nothing stored: show the stored state again.
                   if (self && !written) self->m_list->setSections(self->m_list->sections());
                 });
}

void GenreSectionsPanel::runMove(int index, int step) {
  moveSection(m_list->sections(), index, step, std::make_shared<HomeSectionMessageSink>(this));
}

void GenreSectionsPanel::runDrop(const QList<HomeSection>& shown, int oldIndex, int place) {
  // Uses the order the list showed during the drag, not m_list->sections(), together with the
  // dragged row's old index and its new place.
  dropSection(shown, oldIndex, place, std::make_shared<HomeSectionMessageSink>(this));
}

void GenreSectionsPanel::runRename(int index) {
  const QList<HomeSection>& sections = m_list->sections();
  if (index < 0 || index >= sections.size()) return;
  // A copy, because a snapshot may replace the list while the dialog is open, and the reference
  // would then point at freed rows.
  const HomeSection section = sections.at(index);
  // The dialog opens with the current title; the lambda renames the copied section to the entered
  // title and returns renameHomeSection's result to promptForText.
  promptForText(
      this, section.title,
      [section](QString title) { return renameHomeSection(section, std::move(title)); },
      QStringLiteral("Rename section"));
}

void GenreSectionsPanel::runDelete(int index) {
  const QList<HomeSection>& sections = m_list->sections();
  if (index < 0 || index >= sections.size()) return;
  // The delete's messages go to this panel's sink.
  deleteHomeSection(sections.at(index), std::make_shared<HomeSectionMessageSink>(this));
}

}  // namespace velmora
