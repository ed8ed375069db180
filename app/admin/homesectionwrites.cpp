#include "homesectionwrites.h"

#include "media/mediaopening.h"

#include <algorithm>
#include <coroutine>
#include <functional>
#include <set>

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include "cloud/database.h"
#include "cloud/errors.h"
#include "cloudservices.h"
#include "documentwriter.h"
#include "errors.h"
#include "homesectioncollection.h"
#include "homesectionrules.h"
#include "isotime.h"
#include "mediasave.h"
#include "studioconsolestate.h"
#include "valuetext.h"

namespace velmora {

namespace {

const QString kCollection = QString::fromLatin1(kGenreSectionsCollection);

QString sectionPath(const QString& id) { return kCollection + QLatin1Char('/') + id; }

cloud::DocumentDatabase& database() {
  cloud::DocumentDatabase* db = documentDatabase();
  if (!db) throw cloud::CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("unavailable"),
                                   QStringLiteral("The cloud database is not ready."));
  return *db;
}

void tell(const std::shared_ptr<MessageSink>& messages, const QString& text) {
  if (messages && messages->isShown()) messages->showMessage(text);
}

void tellFailure(const std::shared_ptr<MessageSink>& messages, std::exception_ptr error) {
  tell(messages, describeSaveFailure(error));
}

// A commit raced against a deadline: whichever ends first resumes the waiter.
// The commit runs on after a time-out and may still land.
struct CommitRace {
  bool finished = false;
  bool timedOut = false;
  bool resumed = false;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  QTimer timer;

  void resume() {
    if (resumed || !waiter) return;
    resumed = true;
    timer.stop();
    const std::coroutine_handle<> handle = waiter;
    QMetaObject::invokeMethod(&timer, [handle] { handle.resume(); }, Qt::QueuedConnection);
  }
};

QCoro::Task<void> runCommit(QCoro::Task<void> committing, std::shared_ptr<CommitRace> race) {
  try {
    co_await std::move(committing);
  } catch (...) {
    race->error = std::current_exception();
  }
  race->finished = true;
  race->resume();
}

// Holds plain pointers only: GCC 12 may destroy an awaiter temporary twice,
// which would release a shared owner too early. The race is kept alive by
// the awaiting frame.
struct CommitAwaiter {
  CommitRace* race;
  std::chrono::milliseconds wait;

  bool await_ready() const noexcept { return race->finished; }
  void await_suspend(std::coroutine_handle<> handle) {
    race->waiter = handle;
    race->timer.setSingleShot(true);
    CommitRace* r = race;
    QObject::connect(&race->timer, &QTimer::timeout, &race->timer, [r] {
      r->timedOut = true;
      r->resume();
    });
    race->timer.start(wait);
  }
  void await_resume() const noexcept {}
};

// Waits for `committing`, failing with TimeoutError when `wait` runs out first.
QCoro::Task<void> commitWithin(QCoro::Task<void> committing, std::chrono::milliseconds wait) {
  auto race = std::make_shared<CommitRace>();
  {
    QCoro::Task<void> running = runCommit(std::move(committing), race);
    Q_UNUSED(running)  // runs on by itself, past a time-out too
  }
  CommitAwaiter awaiter{race.get(), wait};
  co_await awaiter;
  if (!race->finished || race->timedOut) throw TimeoutError();
  if (race->error) std::rethrow_exception(race->error);
}

// The body of a reorder's transaction: reads every row of `writes` first,
// then sets the new order of each row still stored (a built-in row is never
// gone), with title, visible and kind as stored now. Takes `writes` by value:
// the body may run more than once.
QCoro::Task<void> writeOrderOfStoredRows(cloud::Transaction& transaction, Value writes) {
  std::vector<std::pair<QString, cloud::DocumentSnapshot>> stored;
  for (auto it = writes.begin(); it != writes.end(); ++it) {
    const QString id = QString::fromStdString(it.key());
    auto reading = transaction.get(sectionPath(id));
    cloud::DocumentSnapshot snapshot = co_await std::move(reading);
    stored.emplace_back(id, std::move(snapshot));
  }
  for (const auto& entry : stored) {
    const QString& id = entry.first;
    const cloud::DocumentSnapshot& snapshot = entry.second;
    if (!snapshot.exists && !builtInHomeSection(id)) continue;  // deleted meanwhile
    Value one = Value::object();
    if (snapshot.exists) one[id.toStdString()] = snapshot.data;
    const QList<HomeSection> rows = mergeHomeSections(one);
    const auto row = std::find_if(rows.begin(), rows.end(), [&id](const HomeSection& r) { return r.id == id; });
    if (row == rows.end()) continue;  // no row of the console any more
    HomeSection moved = *row;
    const Value& order = valueAt(valueAt(writes, id.toStdString()), "order");
    if (order.is_number_integer()) moved.order = order.get<qint64>();
    Value fields = visibilityFields(moved, moved.visible);
    fields["updatedAt"] = cloud::serverTimestamp();
    transaction.set(sectionPath(id), fields, cloud::SetOptions{true});
  }
}

// The rows as stored now, read afresh and listed as the panel lists them.
QCoro::Task<QList<HomeSection>> readLatestSections() {
  const cloud::Query query = cloud::Query(kCollection).orderBy(QStringLiteral("order"));
  auto reading = database().getQuery(query);
  const cloud::QuerySnapshot snapshot = co_await std::move(reading);
  Value stored = Value::object();
  for (const cloud::DocumentSnapshot& doc : snapshot.docs) stored[doc.id.toStdString()] = doc.data;
  co_return mergeHomeSections(stored);
}

int indexOfSection(const QList<HomeSection>& sections, const QString& id) {
  for (int i = 0; i < sections.size(); ++i)
    if (sections.at(i).id == id) return i;
  return -1;
}

// Ids and documents of the whole collection, read once.
struct StoredSections {
  std::set<QString> ids;
  std::vector<Value> documents;
  // The genres the chooser offers for them, trimmed: what a media item
  // tagged through the chooser holds.
  std::set<QString> chooserGenres;
};

QCoro::Task<StoredSections> readStoredSections() {
  const cloud::Query query(kCollection);
  auto reading = database().getQuery(query);
  const cloud::QuerySnapshot snapshot = co_await std::move(reading);
  StoredSections stored;
  for (const cloud::DocumentSnapshot& doc : snapshot.docs) {
    stored.ids.insert(doc.id);
    stored.documents.push_back(doc.data);
    if (const std::optional<QString> genre = genreOptionOfSection(doc.id, doc.data))
      stored.chooserGenres.insert(genre->trimmed());
  }
  co_return stored;
}

// The documents of the whole collection, read from the database.
QCoro::Task<std::vector<Value>> readStoredSectionDocuments() {
  StoredSections stored = co_await readStoredSections();
  co_return std::move(stored.documents);
}

// Fields of a row made by the default list or the sync.
Value newGenreRowFields(const QString& title, qint64 order, bool fromMedia) {
  Value fields = Value::object();
  fields["title"] = textValue(title);
  fields["order"] = order;
  fields["visible"] = true;
  if (fromMedia) fields["source"] = "media";
  fields["updatedAt"] = cloud::serverTimestamp();
  return fields;
}

// Sets a new row for every name whose id is usable and not stored yet (for
// the media genres: nor the genre of a stored row, as the chooser stores it);
// the number of rows set.
int setNewGenreRows(cloud::WriteBatch& batch, const QStringList& names, StoredSections& stored, bool fromMedia) {
  qint64 next = nextSectionOrder(stored.documents);
  int count = 0;
  for (const QString& name : names) {
    const QString id = homeSectionIdForName(name);
    if (!isUsableNewHomeSectionId(id) || stored.ids.count(id)) continue;
    if (fromMedia && stored.chooserGenres.count(name.trimmed())) continue;
    stored.ids.insert(id);
    batch.set(sectionPath(id), newGenreRowFields(name, next, fromMedia), cloud::SetOptions{false});
    ++next;
    ++count;
  }
  return count;
}

// Takes its arguments by value: it may run on after its caller's frame is gone.
QCoro::Task<void> setSectionDirectly(QString path, Value fields) {
  const cloud::SetOptions plain{false};
  auto writing = database().setDocument(path, fields, plain);
  co_await std::move(writing);
}

}  // namespace

QCoro::Task<void> addGenreSection(StudioConsoleState& console, std::shared_ptr<MessageSink> messages) {
  const QString typed = console.newGenre.text();
  const QString name = typed.trimmed();
  if (name.isEmpty()) co_return;
  if (builtInHomeSection(name)) {
    tell(messages, reservedSectionNameText());
    co_return;
  }
  const QString id = homeSectionIdForName(name);
  if (!isUsableNewHomeSectionId(id)) {
    tell(messages, unusableSectionNameText());
    co_return;
  }
  try {
    // With the back-end down the order comes from the database, as the write
    // then goes there too.
    std::function<QCoro::Task<std::vector<Value>>()> readStored = readStoredSectionDocuments;
    QCoro::Task<std::vector<Value>> reading = DocumentWriter::instance().readGenreSections(std::move(readStored));
    const std::vector<Value> rows = co_await std::move(reading);
    const Value fields = addedSectionFields(name, orderAfterNumericOrders(rows), currentIsoUtcTimeText());
    const QString path = sectionPath(id);
    // The fallback replaces the whole document (a plain write, no merge).
    std::function<QCoro::Task<void>()> fallback = [path, fields] { return setSectionDirectly(path, fields); };
    auto writing = DocumentWriter::instance().writeDocument(path, fields, std::move(fallback));
    co_await std::move(writing);
  } catch (...) {
    tellFailure(messages, std::current_exception());
    co_return;
  }
  // A name typed while the write ran is kept.
  if (console.newGenre.text() == typed) console.newGenre.clear();
}

QCoro::Task<void> saveSectionOrder(Value writes, std::shared_ptr<MessageSink> messages,
                                   std::chrono::milliseconds wait) {
  if (writes.empty()) co_return;
  try {
    std::function<QCoro::Task<void>(cloud::Transaction&)> body = [writes](cloud::Transaction& transaction) {
      return writeOrderOfStoredRows(transaction, writes);
    };
    auto committing = database().runTransaction(std::move(body));
    auto writing = commitWithin(std::move(committing), wait);
    co_await std::move(writing);
  } catch (...) {
    tellFailure(messages, std::current_exception());
  }
}

QCoro::Task<void> moveSection(QList<HomeSection> shown, int index, int step, std::shared_ptr<MessageSink> messages) {
  if (index < 0 || index >= shown.size()) co_return;
  const QString id = shown.at(index).id;
  Value writes = Value::object();
  try {
    auto reading = readLatestSections();
    const QList<HomeSection> latest = co_await std::move(reading);
    const int from = indexOfSection(latest, id);
    if (from < 0) co_return;  // deleted meanwhile
    const std::optional<int> newIndex = moveSectionNewIndex(int(latest.size()), from, step);
    if (!newIndex) co_return;
    writes = changedSectionOrders(reorderSections(latest, from, *newIndex), latest);
  } catch (...) {
    tellFailure(messages, std::current_exception());
    co_return;
  }
  auto writing = saveSectionOrder(std::move(writes), std::move(messages));
  co_await std::move(writing);
}

QCoro::Task<void> dropSection(QList<HomeSection> shown, int oldIndex, int place,
                              std::shared_ptr<MessageSink> messages) {
  Value writes = Value::object();
  try {
    auto reading = readLatestSections();
    const QList<HomeSection> latest = co_await std::move(reading);
    const std::optional<std::pair<int, int>> move = dropOnLatestSections(shown, oldIndex, place, latest);
    if (!move) co_return;
    writes = changedSectionOrders(reorderSections(latest, move->first, move->second), latest);
  } catch (...) {
    tellFailure(messages, std::current_exception());
    co_return;
  }
  auto writing = saveSectionOrder(std::move(writes), std::move(messages));
  co_await std::move(writing);
}

QCoro::Task<void> addDefaultGenres(std::shared_ptr<MessageSink> messages) {
  try {
    auto reading = readStoredSections();
    StoredSections stored = co_await std::move(reading);
    std::unique_ptr<cloud::WriteBatch> batch = database().batch();
    const int count = setNewGenreRows(*batch, defaultGenreNames(), stored, false);
    if (count == 0) {
      tell(messages, defaultGenresExistText());
      co_return;
    }
    auto writing = batch->commit();
    co_await std::move(writing);
    tell(messages, defaultGenresAddedText(count));
  } catch (...) {
    tellFailure(messages, std::current_exception());
  }
}

QCoro::Task<void> syncMediaGenreSections(std::shared_ptr<MessageSink> messages) {
  try {
    // Only the two genre fields: with posters stored inline, the whole
    // documents of a catalogue of a few hundred items pass any sane reply size.
    const cloud::Query mediaQuery =
        cloud::Query(QStringLiteral("media")).select({QStringLiteral("genres"), QStringLiteral("genre")});
    auto mediaReading = database().getQuery(mediaQuery);
    const cloud::QuerySnapshot media = co_await std::move(mediaReading);
    auto sectionsReading = readStoredSections();
    StoredSections stored = co_await std::move(sectionsReading);
    QStringList found;
    for (const cloud::DocumentSnapshot& doc : media.docs) found += readMediaGenres(doc.data);
    std::unique_ptr<cloud::WriteBatch> batch = database().batch();
    const int count = setNewGenreRows(*batch, uniqueGenres(found), stored, true);
    if (count > 0) {
      auto committing = batch->commit();
      co_await std::move(committing);
    }
    tell(messages, count > 0 ? mediaGenresLoadedText(count) : mediaGenresListedText());
  } catch (...) {
    tell(messages, genreSyncFailedText(errorTextForm(std::current_exception())));
  }
}

QCoro::Task<bool> setHomeSectionVisible(HomeSection section, bool visible, std::shared_ptr<MessageSink> messages) {
  try {
    const QString path = sectionPath(section.id);
    const Value fields = visibilityFields(section, visible);
    const cloud::SetOptions merge{true};
    auto writing = database().setDocument(path, fields, merge);
    co_await std::move(writing);
  } catch (...) {
    tellFailure(messages, std::current_exception());
    co_return false;
  }
  co_return true;
}

QCoro::Task<void> renameHomeSection(HomeSection section, QString title) {
  const QString path = sectionPath(section.id);
  const Value fields = renameFields(section, title);
  const cloud::SetOptions merge{true};
  auto writing = database().setDocument(path, fields, merge);
  co_await std::move(writing);
}

QCoro::Task<void> deleteHomeSection(HomeSection section, std::shared_ptr<MessageSink> messages) {
  if (section.kind != u"genre") co_return;
  try {
    const QString path = sectionPath(section.id);
    auto writing = database().deleteDocument(path);
    co_await std::move(writing);
  } catch (...) {
    tellFailure(messages, std::current_exception());
  }
}

}  // namespace velmora
