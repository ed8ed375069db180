#pragma once
// The media editor: the form in which staff add a movie or a series, or
// change one opened from the library. It keeps no state of its own: every
// field, the type, the series status, the genres, the editing id and the
// saving flag live in the console state, so a draft survives leaving the
// page. A page refresh (or a change of the console state) updates what
// changed; inputs are bound to the state's text fields and are not rebuilt
// while the user types.

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

#include "sectionbodies.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velmora {

class EpisodesEditor;
class GenreChooser;
class ImageChooserField;
class ProgressSpinner;
class VideoLinksEditor;

class MediaEditorForm final : public QFrame, public SectionBody {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MediaEditorForm)

public:
  static constexpr const char* kKey = "mediaEditorForm";

  MediaEditorForm(const SectionBodyContext& context, QWidget* parent = nullptr);
  ~MediaEditorForm() override;

  void refreshSectionBody(const SectionBodyContext& context) override;

  // Runs the field validators and shows their texts; true when all pass.
  bool validate();

  QLabel* heading() const { return m_heading; }
  QLineEdit* titleInput() const { return m_title; }
  QLabel* titleError() const { return m_titleError; }
  QPushButton* movieSegment() const { return m_movie; }
  QPushButton* seriesSegment() const { return m_series; }
  QLineEdit* qualityInput() const { return m_quality; }
  GenreChooser* genreChooser() const { return m_genres; }
  QPlainTextEdit* descriptionInput() const { return m_description; }
  QLineEdit* posterUrlInput() const { return m_posterUrl; }
  ImageChooserField* posterField() const { return m_poster; }
  QComboBox* seriesStatusChoice() const { return m_status; }
  EpisodesEditor* episodesEditor() const;
  QLineEdit* telegramInput() const { return m_telegram; }
  QToolButton* checkLinkButton() const { return m_checkLink; }
  VideoLinksEditor* watchLinksEditor() const;
  VideoLinksEditor* downloadLinksEditor() const;
  QPushButton* saveButton() const { return m_save; }
  QPushButton* cancelButton() const { return m_cancel; }

private:
  void build();
  void sync();

  SectionBodyContext m_context;
  QLabel* m_heading = nullptr;
  QLineEdit* m_title = nullptr;
  QLabel* m_titleError = nullptr;
  QButtonGroup* m_typeGroup = nullptr;
  QPushButton* m_movie = nullptr;
  QPushButton* m_series = nullptr;
  QLineEdit* m_quality = nullptr;
  GenreChooser* m_genres = nullptr;
  QPlainTextEdit* m_description = nullptr;
  QLineEdit* m_posterUrl = nullptr;
  ImageChooserField* m_poster = nullptr;
  QWidget* m_seriesPart = nullptr;
  QVBoxLayout* m_seriesLayout = nullptr;
  QComboBox* m_status = nullptr;
  QPointer<EpisodesEditor> m_episodes;
  QWidget* m_moviePart = nullptr;
  QVBoxLayout* m_movieLayout = nullptr;
  QLineEdit* m_telegram = nullptr;
  QToolButton* m_checkLink = nullptr;
  QPointer<VideoLinksEditor> m_watchLinks;
  QPointer<VideoLinksEditor> m_downloadLinks;
  QPushButton* m_save = nullptr;
  ProgressSpinner* m_spinner = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace velmora
