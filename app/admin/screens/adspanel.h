#pragma once
// The ads section's body: the ad form (fields owned by the console state)
// and the live list of `ads`, newest first.

#include <QtWidgets/QFrame>

#include "cloud/database.h"
#include "sectionbodies.h"

class QLabel;
class QPushButton;

namespace velmora {

class ImageChooserField;
class LabeledTextField;
class ListedDocumentList;

class AdsPanel final : public QFrame, public SectionBody {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AdsPanel)

public:
  static constexpr int kInnerMargin = 18;

  AdsPanel(const SectionBodyContext& context, QWidget* parent = nullptr);

  void refreshSectionBody(const SectionBodyContext& context) override;

  QLabel* heading() const { return m_heading; }
  QPushButton* saveButton() const { return m_save; }
  QPushButton* cancelButton() const { return m_cancel; }
  ImageChooserField* imageField() const { return m_image; }
  ListedDocumentList* list() const { return m_list; }
  // The four text fields in order: title, subtitle, photo link, action URL.
  QList<LabeledTextField*> textFields() const { return m_fields; }

private:
  void sync();
  void save();
  void cancelEditing();
  void edit(const cloud::DocumentSnapshot& document);
  void remove(const cloud::DocumentSnapshot& document);
  void chooseImage();

  SectionBodyContext m_context;
  QLabel* m_heading = nullptr;
  QList<LabeledTextField*> m_fields;
  ImageChooserField* m_image = nullptr;
  QPushButton* m_save = nullptr;
  QPushButton* m_cancel = nullptr;
  ListedDocumentList* m_list = nullptr;
};

}  // namespace velmora
