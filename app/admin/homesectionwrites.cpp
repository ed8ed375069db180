#include "homesectionwrites.h"

#include "media/mediaopening.h"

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

QCoro::Task<void> runCommit(std::unique_ptr<cloud::WriteBatch> batch, std::shared_ptr<CommitRace> race) {
  try {
    auto writing = batch->commit();
    co_await std::move(writing);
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

// Commits `batch`, failing with TimeoutError when `wait` runs out first.
QCoro::Task<void> commitWithin(std::unique_ptr<cloud::WriteBatch> batch, std::chrono::milliseconds wait) {
  auto race = std::make_shared<CommitRace>();
  {
    QCoro::Task<void> running = runCommit(std::move(batch), race);
    Q_UNUSED(running)  // runs on by itself, past a time-out too
  }
  CommitAwaiter awaiter{race.get(), wait};
  co_await awaiter;
  if (!race->finished || race->timedOut) throw TimeoutError();
  if (race->error) std::rethrow_exception(race->error);
}

// Ids and documents of the whole collection, read once.
struct StoredSections {
  std::set<QString> ids;
  std::vector<Value> documents;
};

QCoro::Task<StoredSections> readStoredSections() {
  const cloud::Query query(kCollection);
  auto reading = database().getQuery(query);
  const cloud::QuerySnapshot snapshot = co_await std::move(reading);
  StoredSections stored;
  for (const cloud::DocumentSnapshot& doc : snapshot.docs) {
    stored.ids.insert(doc.id);
    stored.documents.push_back(doc.data);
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

// Sets a new row for every name whose id is usable and not stored yet; the
// number of rows set.
int setNewGenreRows(cloud::WriteBatch& batch, const QStringList& names, StoredSections& stored, bool fromMedia) {
  qint64 next = nextSectionOrder(stored.documents);
  int count = 0;
  for (const QString& name : names) {
    const QString id = homeSectionIdForName(name);
    if (!isUsableNewHomeSectionId(id) || stored.ids.count(id)) continue;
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
  try {
    std::unique_ptr<cloud::WriteBatch> batch = database().batch();
    for (auto it = writes.begin(); it != writes.end(); ++it) {
      Value fields = it.value();
      fields["updatedAt"] = cloud::serverTimestamp();
      batch->set(sectionPath(QString::fromStdString(it.key())), fields, cloud::SetOptions{true});
    }
    auto writing = commitWithin(std::move(batch), wait);
    co_await std::move(writing);
  } catch (...) {
    tellFailure(messages, std::current_exception());
  }
}

QCoro::Task<void> moveSection(QList<HomeSection> sections, int index, int step,
                              std::shared_ptr<MessageSink> messages) {
  const std::optional<int> newIndex = moveSectionNewIndex(int(sections.size()), index, step);
  if (!newIndex) co_return;
  Value writes = reorderSections(sections, index, *newIndex);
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
