#pragma once
// The notifications section's body: the publish form (fields, flag and
// queue owned by the console state) and the 20 newest `notifications`.

#include <QtWidgets/QFrame>

#include "sectionbodies.h"

class QLabel;
class QPushButton;

namespace velmora {

class LabeledTextField;
class ListedDocumentList;
class ProgressSpinner;

class NotificationsPanel final : public QFrame, public SectionBody {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NotificationsPanel)

public:
  static constexpr int kInnerMargin = 18;
  static constexpr int kListLimit = 20;

  NotificationsPanel(const SectionBodyContext& context, QWidget* parent = nullptr);

  void refreshSectionBody(const SectionBodyContext& context) override;

  QLabel* heading() const { return m_heading; }
  QPushButton* publishButton() const { return m_publish; }
  ProgressSpinner* spinner() const { return m_spinner; }
  ListedDocumentList* list() const { return m_list; }
  // Name, photo URL, open link, movie id.
  QList<LabeledTextField*> textFields() const { return m_fields; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void sync();
  void publish();
  void placeSpinner();

  SectionBodyContext m_context;
  QLabel* m_heading = nullptr;
  QList<LabeledTextField*> m_fields;
  QPushButton* m_publish = nullptr;
  ProgressSpinner* m_spinner = nullptr;
  ListedDocumentList* m_list = nullptr;
};

}  // namespace velmora
