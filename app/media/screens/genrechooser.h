#pragma once
// The media editor's genre chooser: a drop-down of the genres that the
// home-screen sections offer (collection genre_sections, followed live in
// the order of `order`), else of the default genre names, without those
// already selected; below it the selected genres as chips with a delete
// button each, or "No genre selected.".

#include <functional>
#include <optional>

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include "cloud/subscription.h"

class QLabel;

namespace cloud {
class DocumentDatabase;
}  // namespace cloud

namespace velmora {

class GenreDropdown;
class WrapLayout;

class GenreChooser final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GenreChooser)

public:
  // Listens to `database` while shown; without one (cloud not ready) the
  // default genre names are offered.
  GenreChooser(cloud::DocumentDatabase* database, QStringList selected, std::function<void(const QString&)> onAdd,
               std::function<void(const QString&)> onRemove, QWidget* parent = nullptr);
  ~GenreChooser() override;

  void setSelected(const QStringList& selected);
  QStringList selected() const { return m_selected; }
  // The options offered now (before the drop-down drops repeats).
  QStringList options() const;
  GenreDropdown* dropdown() const { return m_dropdown; }
  // The chip texts, in order.
  QStringList chipTexts() const;

private:
  void update();
  void rebuildChips();

  std::function<void(const QString&)> m_onAdd;
  std::function<void(const QString&)> m_onRemove;
  QStringList m_selected;
  // The options the stored sections give; none before the first snapshot
  // and after a stream error.
  std::optional<QStringList> m_stored;
  cloud::SubscriptionPtr m_subscription;
  GenreDropdown* m_dropdown = nullptr;
  QWidget* m_chips = nullptr;
  WrapLayout* m_chipLayout = nullptr;
  QLabel* m_none = nullptr;
  QStringList m_chipTexts;
};

}  // namespace velmora
