#pragma once

#include <functional>
#include <vector>

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/value.h"

namespace velmora {

using Value = cloud::Value;

// Writes documents that the back-end mirrors, with the caller's direct
// database write as fallback; reads the home-section collection.
class DocumentWriter final {
public:
  static DocumentWriter& instance();

  // `fields` is an object Value. Fails with MessageError "Sign-in required",
  // MessageError "VPS document write failed (<status>)." or the fallback's error.
  QCoro::Task<void> writeDocument(const QString& path, const Value& fields, std::function<QCoro::Task<void>()> fallback,
                                  bool merge = true);
  // Up to 500 `genre_sections` documents as the back-end returns them (the
  // maps of the reply's `items` list). Fails with MessageError "VPS
  // collection read failed (<status>)." on a status other than 200, with
  // FormatError on a body that is not JSON or not an object with an `items`
  // list. With a `fallback`, a status of 500 or above, a time-out or a
  // connection failure runs it instead (as for writeDocument) and its result
  // or failure is the call's; without one they arrive unchanged.
  QCoro::Task<std::vector<Value>> readGenreSections(
      std::function<QCoro::Task<std::vector<Value>>()> fallback = {});

private:
  DocumentWriter() = default;
};

}  // namespace velmora
