#pragma once
// Listeners that record what a snapshot stream delivers, for the stream tests.

#include <QtCore/QList>
#include <QtCore/QStringList>

#include "cloud/database.h"

namespace velmora::testing {

struct DocumentRecorder {
  QList<cloud::DocumentSnapshot> snapshots;
  QStringList errors;
  auto onSnapshot() {
    return [this](const cloud::DocumentSnapshot& snapshot) { snapshots.append(snapshot); };
  }
  auto onError() {
    return [this](const cloud::CloudError& error) { errors.append(error.code()); };
  }
  // "missing" or the value of `field` of each snapshot, in order.
  QStringList trail(const char* field) const {
    QStringList seen;
    for (const cloud::DocumentSnapshot& s : snapshots) {
      seen.append(!s.exists ? QStringLiteral("missing")
                            : QString::fromStdString(s.data.contains(field) ? s.data[field].dump() : "-"));
    }
    return seen;
  }
};

struct QueryRecorder {
  QList<cloud::QuerySnapshot> snapshots;
  QStringList errors;
  auto onSnapshot() {
    return [this](const cloud::QuerySnapshot& snapshot) { snapshots.append(snapshot); };
  }
  auto onError() {
    return [this](const cloud::CloudError& error) { errors.append(error.code()); };
  }
  // The ids of each snapshot, "a,b" per snapshot.
  QStringList trail() const {
    QStringList seen;
    for (const cloud::QuerySnapshot& s : snapshots) seen.append(idsOf(s).join(u','));
    return seen;
  }
  // The ids of the latest snapshot.
  QStringList lastIds() const { return snapshots.isEmpty() ? QStringList() : idsOf(snapshots.last()); }

  static QStringList idsOf(const cloud::QuerySnapshot& snapshot) {
    QStringList ids;
    for (const cloud::DocumentSnapshot& doc : snapshot.docs) ids.append(doc.id);
    return ids;
  }
};

}  // namespace velmora::testing
