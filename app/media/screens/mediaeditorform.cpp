/*
 * Builds the media editor form as the body of the mediaEditor section kind and keeps it in step
 * with the console state. build() creates the widgets once and binds the text inputs to the
 * state's text fields. sync() runs after construction, on each changed signal of the state and on
 * each refreshSectionBody, and only sets headings, checks, visibility, enabled flags and button
 * texts from the state. Buttons, the genre chooser, the status drop-down and the poster chooser
 * call the free actions of mediaeditoractions.h with the form's current context rather than
 * writing the state themselves. sync() also creates the per-type sub-editors (episodes for a
 * series, two link lists for a movie) and drops the ones of the other type.
 */
#include "mediaeditorform.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "cloudservices.h"
#include "colorscheme.h"
#include "dropdownbox.h"
#include "editorparts.h"
#include "episodeseditor.h"
#include "genrechooser.h"
#include "imagechooserfield.h"
#include "materialicons.h"
#include "mediaeditoractions.h"
#include "mediaformedits.h"
#include "paneldecoration.h"
#include "progressspinner.h"
#include "settings.h"
#include "studioconsolestate.h"
#include "studiotheme.h"
#include "textbinding.h"
#include "videolinkseditor.h"

namespace velmora {

namespace {

// Ties the mediaEditor section kind to a factory that builds a new form, with the context's widget
// as its parent.
const SectionBodyRegistration kMediaEditorBody{
    SectionBodyKind::mediaEditor,
    [](const SectionBodyContext& context) -> QWidget* { return new MediaEditorForm(context, context.context); }};

// Applied as the form's margin on all four sides; kFieldGap spaces the form's fields and also the
// fields inside the series and movie parts.
constexpr int kPadding = 20;
constexpr int kFieldGap = 14;

// A labelled input: the label, a gap of 4, the input.
QWidget* labelled(const QString& label, QWidget* input, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(buildFieldLabel(label, box));
  // Inputs are created without a parent, so the box adopts them here before they enter its column.
  input->setParent(box);
  column->addWidget(input);
  // The label's text doubles as the input's accessible name, so assistive tools read the input by
  // its visible label.
  input->setAccessibleName(label);
  return box;
}

// Takes a part out of the form at once and deletes it once the event loop is
// back (the call may come from inside one of its own signals).
template <typename T>
void dropLater(QPointer<T>& part) {
  if (!part) return;
  T* widget = part.data();
  // The pointer is cleared first, so the next sync() sees no editor and builds a fresh one. Hiding
  // it and unparenting it take it off screen and out of its parent's layout at once, while the
  // deletion itself waits.
  part = nullptr;
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

QString samplePostLink() {
  const QStringList hosts = settings().telegramPostLinkHosts;
  const QString host = hosts.isEmpty() ? QStringLiteral("t.me") : hosts.first();
  return QStringLiteral("https://%1/velmora_films/125").arg(host);
}

}  // namespace

// build() must run before the connection and the first sync(), because sync() writes to every
// widget that build() creates. Without a state, no connection is made and sync() returns at once.
MediaEditorForm::MediaEditorForm(const SectionBodyContext& context, QWidget* parent)
    : QFrame(parent), m_context(context) {
  setObjectName(QString::fromLatin1(kKey));
  buildPanelDecoration().applyTo(this);
  build();
  if (m_context.state) connect(m_context.state, &StudioConsoleState::changed, this, &MediaEditorForm::sync);
  sync();
}

MediaEditorForm::~MediaEditorForm() = default;

// These return whatever the guarded pointer still holds, which is null while the other media type
// is shown or once dropLater has run.
EpisodesEditor* MediaEditorForm::episodesEditor() const { return m_episodes; }
VideoLinksEditor* MediaEditorForm::watchLinksEditor() const { return m_watchLinks; }
VideoLinksEditor* MediaEditorForm::downloadLinksEditor() const { return m_downloadLinks; }

void MediaEditorForm::build() {
  StudioConsoleState* state = m_context.state;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(kFieldGap);

  m_heading = new QLabel(this);
  m_heading->setObjectName(QStringLiteral("mediaEditorHeading"));
  m_heading->setTextFormat(Qt::PlainText);
  m_heading->setFont(studioFont(20, QFont::Black));
  column->addWidget(m_heading);

  // Title, the one validated field.
  m_title = new QLineEdit;
  m_title->setObjectName(QStringLiteral("mediaTitle"));
  // Ties the input to the state's title text field, so the draft lives in the state and not in the
  // widget.
  bindLineEdit(m_title, &state->title);
  auto* titleBox = labelled(QStringLiteral("Title"), m_title, this);
  m_titleError = new QLabel(titleBox);
  m_titleError->setObjectName(QStringLiteral("mediaTitleError"));
  m_titleError->setTextFormat(Qt::PlainText);
  m_titleError->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(kStudioColorScheme.error).name()));
  m_titleError->hide();
  titleBox->layout()->addWidget(m_titleError);
  // textEdited fires only for user edits, not for programmatic setText, so updates from the
  // binding leave a shown error in place, and the user's first keystroke hides it.
  connect(m_title, &QLineEdit::textEdited, this, [this] {
    if (m_titleError->isVisible()) m_titleError->hide();
  });
  column->addWidget(titleBox);

  // Type: two segments.
  auto* segments = new QWidget(this);
  segments->setObjectName(QStringLiteral("mediaTypeChoice"));
  // The segments are styled as one control. Only the outer corners are rounded, through the
  // "segment" property, and the last segment has no left border, so the two meet on a single line.
  segments->setStyleSheet(QStringLiteral(
      "QPushButton#mediaTypeSegment { background: transparent; color: %1; border: 1px solid %2; border-radius: 0; "
      "padding: 8px 18px; }"
      "QPushButton#mediaTypeSegment:checked { background: %3; color: %4; }"
      "QPushButton#mediaTypeSegment[segment=\"first\"] { border-top-left-radius: 18px; border-bottom-left-radius: 18px; }"
      "QPushButton#mediaTypeSegment[segment=\"last\"] { border-top-right-radius: 18px; border-bottom-right-radius: 18px; "
      "border-left: none; }")
                               .arg(QColor::fromRgba(kStudioColorScheme.onSurface).name(),
                                    QColor::fromRgba(kStudioColorScheme.outline).name(),
                                    QColor::fromRgba(kStudioColorScheme.secondaryContainer).name(),
                                    QColor::fromRgba(kStudioColorScheme.onSecondaryContainer).name()));
  auto* segmentRow = new QHBoxLayout(segments);
  segmentRow->setContentsMargins(0, 0, 0, 0);
  segmentRow->setSpacing(0);
  m_typeGroup = new QButtonGroup(this);
  m_typeGroup->setExclusive(true);
  const QColor segmentIcon = QColor::fromRgba(kStudioColorScheme.onSurface);
  m_movie = new QPushButton(materialIcon(QStringLiteral("movie"), segmentIcon, 18), QStringLiteral("Movie"), segments);
  m_series = new QPushButton(materialIcon(QStringLiteral("tv"), segmentIcon, 18), QStringLiteral("Series"), segments);
  // Each tuple holds the button, the mediaType value it stands for, and its position for the
  // stylesheet selector.
  for (auto [button, value, position] : {std::tuple{m_movie, "movie", "first"}, std::tuple{m_series, "series", "last"}}) {
    button->setObjectName(QStringLiteral("mediaTypeSegment"));
    button->setProperty("segment", QString::fromLatin1(position));
    button->setProperty("mediaType", QString::fromLatin1(value));
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    m_typeGroup->addButton(button);
    segmentRow->addWidget(button);
    const QString type = QString::fromLatin1(value);
    // A click on the other type goes through changeMediaType. A click on the type already in the
    // state (or a click with no state) changes nothing and only resyncs the checks from the state.
    connect(button, &QPushButton::clicked, this, [this, type] {
      if (m_context.state && type != m_context.state->mediaType) changeMediaType(m_context, type);
      else sync();
    });
  }
  segmentRow->addStretch(1);
  column->addWidget(segments);

  m_quality = new QLineEdit;
  m_quality->setObjectName(QStringLiteral("mediaQuality"));
  bindLineEdit(m_quality, &state->quality);
  column->addWidget(labelled(QStringLiteral("Quality"), m_quality, this));

  // The chooser gets the document database only when the cloud is ready, and null otherwise. It
  // starts from the state's selected genres; sync() pushes each later selection, and additions and
  // removals go through the actions.
  m_genres = new GenreChooser(
      m_context.cloudReady ? documentDatabase() : nullptr, state->selectedGenres,
      [this](const QString& text) { addGenre(m_context, text); },
      [this](const QString& genre) { removeGenre(m_context, genre); }, this);
  column->addWidget(m_genres);

  m_description = new QPlainTextEdit;
  m_description->setObjectName(QStringLiteral("mediaDescription"));
  m_description->setTabChangesFocus(true);
  // The height fits three text lines plus 26 pixels for the frame and padding; with a line spacing
  // of 16 that is 16 * 3 + 26 = 74.
  m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 3 + 26);
  bindPlainTextEdit(m_description, &state->description);
  column->addWidget(labelled(QStringLiteral("Description"), m_description, this));

  m_posterUrl = new QLineEdit;
  m_posterUrl->setObjectName(QStringLiteral("mediaPosterUrl"));
  bindLineEdit(m_posterUrl, &state->posterUrl);
  column->addWidget(labelled(QStringLiteral("Poster photo link"), m_posterUrl, this));

  // The chooser shows and holds the state's posterBase64. Its button calls pickPosterImage, which
  // writes that field and triggers no page refresh.
  m_poster = new ImageChooserField(&state->posterBase64, QStringLiteral("Poster"),
                                   [this] { pickPosterImage(m_context); }, this);
  column->addWidget(m_poster);

  // Series: status and episodes (the episodes editor exists only while shown).
  m_seriesPart = new QWidget(this);
  m_seriesPart->setObjectName(QStringLiteral("mediaSeriesPart"));
  m_seriesLayout = new QVBoxLayout(m_seriesPart);
  m_seriesLayout->setContentsMargins(0, 0, 0, 0);
  m_seriesLayout->setSpacing(kFieldGap);
  // Each item's data is the stored status value. sync() selects the item by that data, and an
  // unknown status makes findData return -1, which leaves no item selected.
  m_status = new DropDownBox;
  m_status->setObjectName(QStringLiteral("mediaSeriesStatus"));
  m_status->addItem(QStringLiteral("Ongoing"), QStringLiteral("ongoing"));
  m_status->addItem(QStringLiteral("Completed"), QStringLiteral("completed"));
  m_status->setCursor(Qt::PointingHandCursor);
  // activated fires only on a user choice, not when sync() calls setCurrentIndex, so syncing never
  // loops back into setSeriesStatus. An item without data would pass nullopt, which
  // setSeriesStatus ignores.
  connect(m_status, &QComboBox::activated, this, [this](int index) {
    const QVariant value = m_status->itemData(index);
    setSeriesStatus(m_context, value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
  });
  auto* statusBox = labelled(QStringLiteral("Series status"), m_status, m_seriesPart);
  statusBox->setMaximumWidth(320);
  m_seriesLayout->addWidget(statusBox);
  column->addWidget(m_seriesPart);

  // Movie: Telegram link with its check, extra link lists.
  m_moviePart = new QWidget(this);
  m_moviePart->setObjectName(QStringLiteral("mediaMoviePart"));
  m_movieLayout = new QVBoxLayout(m_moviePart);
  m_movieLayout->setContentsMargins(0, 0, 0, 0);
  m_movieLayout->setSpacing(kFieldGap);
  auto* telegramBox = new QWidget(m_moviePart);
  auto* telegramColumn = new QVBoxLayout(telegramBox);
  telegramColumn->setContentsMargins(0, 0, 0, 0);
  telegramColumn->setSpacing(4);
  telegramColumn->addWidget(buildFieldLabel(QStringLiteral("Movie Telegram link"), telegramBox));
  auto* telegramRow = new QHBoxLayout;
  telegramRow->setSpacing(6);
  // This input is built by hand rather than through labelled(), because its row also holds the
  // check button; its accessible name is therefore set explicitly.
  m_telegram = new QLineEdit(telegramBox);
  m_telegram->setObjectName(QStringLiteral("mediaTelegramUrl"));
  m_telegram->setAccessibleName(QStringLiteral("Movie Telegram link"));
  m_telegram->setPlaceholderText(samplePostLink());
  bindLineEdit(m_telegram, &state->telegramUrl);
  telegramRow->addWidget(m_telegram, 1);
  m_checkLink = new QToolButton(telegramBox);
  m_checkLink->setObjectName(QStringLiteral("mediaCheckLink"));
  m_checkLink->setToolTip(QStringLiteral("Check link"));
  m_checkLink->setAccessibleName(QStringLiteral("Check link"));
  m_checkLink->setIcon(materialIcon(QStringLiteral("check_circle"), QColor::fromRgba(studio_colors::accent), 22));
  m_checkLink->setIconSize(QSize(22, 22));
  m_checkLink->setCursor(Qt::PointingHandCursor);
  connect(m_checkLink, &QToolButton::clicked, this, [this] { checkTelegramLink(m_context); });
  telegramRow->addWidget(m_checkLink);
  telegramColumn->addLayout(telegramRow);
  m_movieLayout->addWidget(telegramBox);
  column->addWidget(m_moviePart);

  // The buttons.
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  // Hidden at first; sync() shows it only while a save runs.
  m_spinner = new ProgressSpinner(18, this);
  m_spinner->hide();
  buttons->addWidget(m_spinner);
  m_save = new QPushButton(this);
  m_save->setObjectName(QStringLiteral("mediaSave"));
  m_save->setIcon(materialIcon(QStringLiteral("save"), QColor::fromRgba(kStudioColorScheme.onPrimary), 18));
  m_save->setCursor(Qt::PointingHandCursor);
  // The form passes itself so the save road can run validate() and clear its focus.
  connect(m_save, &QPushButton::clicked, this, [this] { saveMediaFromEditor(m_context, this); });
  buttons->addWidget(m_save);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setObjectName(QStringLiteral("mediaCancel"));
  m_cancel->setProperty("variant", QStringLiteral("outlined"));
  m_cancel->setCursor(Qt::PointingHandCursor);
  connect(m_cancel, &QPushButton::clicked, this, [this] { cancelMediaEditing(m_context); });
  buttons->addWidget(m_cancel);
  buttons->addStretch(1);
  column->addLayout(buttons);
}

void MediaEditorForm::refreshSectionBody(const SectionBodyContext& context) {
  // The context is replaced before sync(). The action lambdas read m_context when clicked, so they
  // also use the new one.
  m_context = context;
  sync();
}

bool MediaEditorForm::validate() {
  // Without a state an empty title is validated. The error text is shown only when the validator
  // returns one, and the title's textEdited hides it again.
  const std::optional<QString> error = validateMediaTitle(m_context.state ? m_context.state->title.text() : QString());
  m_titleError->setText(error.value_or(QString()));
  m_titleError->setVisible(error.has_value());
  return !error;
}

void MediaEditorForm::sync() {
  StudioConsoleState* state = m_context.state;
  // Without a state the widgets keep whatever they showed last.
  if (!state) return;
  const bool editing = state->mediaEditingId.has_value();
  const bool saving = state->mediaSaving;
  // Any type other than "series", including an empty one, is shown as a movie.
  const bool series = state->mediaType == u"series";

  m_heading->setText(editing ? QStringLiteral("Edit media") : QStringLiteral("Add media"));
  m_movie->setChecked(!series);
  m_series->setChecked(series);
  m_genres->setSelected(state->selectedGenres);

  m_seriesPart->setVisible(series);
  m_moviePart->setVisible(!series);
  if (series) {
    m_status->setCurrentIndex(m_status->findData(state->seriesStatus));
    // The episodes editor is created on the first series sync and then kept across syncs. The
    // movie link lists are dropped only after it exists.
    if (!m_episodes) {
      m_episodes = new EpisodesEditor(&state->episodes, m_seriesPart);
      m_seriesLayout->addWidget(m_episodes);
    }
    dropLater(m_watchLinks);
    dropLater(m_downloadLinks);
  } else {
    dropLater(m_episodes);
    // Each link list is created only when missing, so a sync during typing leaves an existing list
    // and its inputs alone.
    if (!m_watchLinks) {
      m_watchLinks = new VideoLinksEditor(QStringLiteral("movie-watch-links"), &state->watchLinks,
                                          QStringLiteral("Extra watch links"), QStringLiteral("Watch link"),
                                          QStringLiteral("Add watch link"), m_moviePart);
      m_movieLayout->addWidget(m_watchLinks);
    }
    if (!m_downloadLinks) {
      m_downloadLinks = new VideoLinksEditor(QStringLiteral("movie-download-links"), &state->downloadLinks,
                                             QStringLiteral("Extra download links"), QStringLiteral("Download link"),
                                             QStringLiteral("Add download link"), m_moviePart);
      m_movieLayout->addWidget(m_downloadLinks);
    }
  }

  // Shows "Saving..." while saving, "Update media" when an existing item is open, and "Save to
  // Firestore" for a new one.
  m_save->setText(saving ? QStringLiteral("Saving...")
                         : editing ? QStringLiteral("Update media") : QStringLiteral("Save to Firestore"));
  // Saving needs a ready cloud and no save already running.
  m_save->setEnabled(m_context.cloudReady && !saving);
  m_spinner->setVisible(saving);
  // Cancel appears only for an opened item; while a save runs it stays visible but disabled.
  m_cancel->setVisible(editing);
  m_cancel->setEnabled(!saving);
  // While a save runs the whole form ignores the pointer.
  setAttribute(Qt::WA_TransparentForMouseEvents, saving);
}

}  // namespace velmora
