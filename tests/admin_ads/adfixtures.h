#pragma once
// Small fixtures of the ads and notifications tests: a listed document made
// from JSON, the ads form's five texts, an ads form view that counts refreshes.

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

#include "admin/adform.h"
#include "cloud/database.h"
#include "poster/fakeconsoleview.h"
#include "studioconsolestate.h"

namespace velmora::testing {

inline cloud::DocumentSnapshot listedDocument(const QString& collection, const QString& id, const QByteArray& json) {
  cloud::DocumentSnapshot document;
  document.id = id;
  document.path = collection + QLatin1Char('/') + id;
  document.exists = true;
  document.data = cloud::Value::parse(json.toStdString());
  return document;
}

inline QStringList adFormTexts(const StudioConsoleState& console) {
  return {console.adTitle.text(), console.adSubtitle.text(), console.adImageUrl.text(), console.adImageBase64.text(),
          console.adActionUrl.text()};
}

class FakeAdFormView final : public FakeViewOf<AdFormView> {
public:
  int refreshes = 0;
  void refreshOpenSection() override { ++refreshes; }
};

}  // namespace velmora::testing
