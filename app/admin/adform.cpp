#include "adform.h"

#include <stdexcept>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include "core/cloudservices.h"
#include "core/documentwriter.h"
#include "core/isotime.h"
#include "core/studioconsolestate.h"
#include "core/valuetext.h"
#include "core/weburl.h"
#include "listeddocument.h"
#include "media/imagepicking.h"
#include "media/mediasave.h"

namespace velmora {

namespace {

const char* const kCreatesInFlightName = "velmoraAdCreatesInFlight";

// The fingerprints of the new-ad saves that run now, kept with the console
// state (as a child object) so that they live exactly as long as its form.
class AdCreatesInFlight final : public QObject {
public:
  explicit AdCreatesInFlight(QObject* parent) : QObject(parent) {
    setObjectName(QString::fromLatin1(kCreatesInFlightName));
  }
  QSet<QString> fingerprints;
};

AdCreatesInFlight& createsInFlight(StudioConsoleState& console) {
  QObject* child = console.findChild<QObject*>(QString::fromLatin1(kCreatesInFlightName), Qt::FindDirectChildrenOnly);
  if (auto* existing = dynamic_cast<AdCreatesInFlight*>(child)) return *existing;
  return *new AdCreatesInFlight(&console);
}

// Takes a fingerprint out of the in-flight set when the save ends, however.
class InFlightMark {
public:
  InFlightMark(StudioConsoleState& console, QString fingerprint)
      : m_owner(&createsInFlight(console)), m_fingerprint(std::move(fingerprint)) {
    m_owner->fingerprints.insert(m_fingerprint);
  }
  ~InFlightMark() {
    if (m_owner) m_owner->fingerprints.remove(m_fingerprint);
  }
  InFlightMark(const InFlightMark&) = delete;
  InFlightMark& operator=(const InFlightMark&) = delete;

private:
  QPointer<AdCreatesInFlight> m_owner;
  QString m_fingerprint;
};

void clearAdForm(StudioConsoleState& console) {
  console.editedAdId.reset();
  console.editedAdOpenedContent.reset();
  console.pendingNewAdId.reset();
  console.pendingNewAdFingerprint.reset();
  console.adTitle.clear();
  console.adSubtitle.clear();
  console.adImageUrl.clear();
  console.adImageBase64.clear();
  console.adActionUrl.clear();
  console.notifyChanged();
}

Value trimmedText(const TextField& field) { return textValue(field.text().trimmed()); }

// The texts of a stored ad that the form holds, as text.
Value adContentOf(const Value& data) {
  Value content = Value::array();
  for (const char* key : {"title", "subtitle", "imageUrl", "imageBase64", "actionUrl"})
    content.push_back(textValue(textForm(valueAt(data, key))));
  return content;
}

}  // namespace

AdDeletedMeanwhileError::AdDeletedMeanwhileError()
    : MessageError(QStringLiteral("This ad was deleted meanwhile, so it was not saved. Its texts stay in the form: "
                                  "\"Create ad\" adds it again.")) {}

QString adFormHeading(bool editing) {
  return editing ? QStringLiteral("Edit admin ad") : QStringLiteral("Admin ads CRUD");
}

QString adSaveButtonText(bool editing) { return editing ? QStringLiteral("Update ad") : QStringLiteral("Create ad"); }

QString adFormFingerprint(const StudioConsoleState& console) {
  Value fingerprint = Value::array();
  fingerprint.push_back(console.editedAdId ? textValue(*console.editedAdId) : Value(nullptr));
  for (const TextField* field :
       {&console.adTitle, &console.adSubtitle, &console.adImageUrl, &console.adImageBase64, &console.adActionUrl}) {
    fingerprint.push_back(textValue(field->text()));
  }
  return compactJsonText(fingerprint);
}

QString adChangedMeanwhileText() {
  return QStringLiteral("This ad was changed meanwhile, so it was not saved. Its texts stay in the form: "
                        "\"Update ad\" saves them over that change.");
}

QString adLinksText() {
  return QStringLiteral("Enter an http:// or https:// address as \"Ad photo link\" and \"Action URL\", or leave "
                        "them empty. Nothing was saved.");
}

QCoro::Task<void> saveAd(StudioConsoleState& console) {
  const QString title = console.adTitle.text().trimmed();
  if (title.isEmpty()) co_return;
  // The viewer app opens both links.
  if (!isEmptyOrWebUrl(console.adImageUrl.text()) || !isEmptyOrWebUrl(console.adActionUrl.text()))
    throw FormatError(adLinksText());

  const QString fingerprint = adFormFingerprint(console);
  const std::optional<QString> editedId = console.editedAdId;
  std::optional<InFlightMark> mark;
  if (!editedId) {
    // The same new ad is being created right now: a second write would be a
    // second ad with the same texts.
    if (createsInFlight(console).fingerprints.contains(fingerprint)) co_return;
    mark.emplace(console, fingerprint);
  }

  // The fields as the form holds them now, before anything is awaited.
  const QString now = currentIsoUtcTimeText();
  Value fields = Value::object();
  fields["title"] = textValue(title);
  fields["subtitle"] = trimmedText(console.adSubtitle);
  fields["imageUrl"] = trimmedText(console.adImageUrl);
  fields["imageBase64"] = trimmedText(console.adImageBase64);
  fields["actionUrl"] = trimmedText(console.adActionUrl);
  fields["updatedAt"] = textValue(now);
  if (!editedId) fields["createdAt"] = textValue(now);

  cloud::DocumentDatabase* database = documentDatabase();
  if (!database) throw std::logic_error("the cloud database is not ready");
  const QPointer<StudioConsoleState> alive(&console);
  QString documentId;
  if (editedId) {
    documentId = *editedId;
    // The merge write would store a deleted ad anew, without createdAt: a
    // document the list (ordered by createdAt) never shows and so nobody can
    // delete, which the user app may still show.
    QCoro::Task<cloud::DocumentSnapshot> reading = database->getDocument(QStringLiteral("ads/") + documentId);
    const cloud::DocumentSnapshot stored = co_await std::move(reading);
    if (!alive) co_return;
    if (!stored.exists) {
      if (console.editedAdId == editedId) {
        console.editedAdId.reset();
        console.editedAdOpenedContent.reset();
        console.notifyChanged();
      }
      throw AdDeletedMeanwhileError();
    }
    // Another administrator saved the ad since it was opened: writing the
    // whole form would silently take their change back. The form is kept and
    // now counts as opened from the stored ad, so "Update ad" again writes
    // over that change knowingly. What remains open is the back-end round
    // trip between this read and the write.
    const Value storedContent = adContentOf(stored.data);
    if (console.editedAdId == editedId && console.editedAdOpenedContent &&
        storedContent != *console.editedAdOpenedContent) {
      console.editedAdOpenedContent = storedContent;
      throw ChangedMeanwhileError(adChangedMeanwhileText());
    }
  } else {
    // The same form keeps its id until a save of it is confirmed.
    if (!console.pendingNewAdId || console.pendingNewAdFingerprint != fingerprint) {
      console.pendingNewAdId = database->autoId();
      console.pendingNewAdFingerprint = fingerprint;
    }
    documentId = *console.pendingNewAdId;
  }
  const QString path = QStringLiteral("ads/") + documentId;

  // Named, not temporaries of the co_await: GCC 12 destroys temporaries of a
  // co_await expression twice when the awaited call throws.
  std::function<QCoro::Task<void>()> fallback = [path, fields]() -> QCoro::Task<void> {
    cloud::DocumentDatabase* direct = documentDatabase();
    if (!direct) throw std::logic_error("the cloud database is not ready");
    const cloud::SetOptions merge{true};
    auto writing = direct->setDocument(path, fields, merge);
    co_await std::move(writing);
  };
  QCoro::Task<void> write = DocumentWriter::instance().writeDocument(path, fields, std::move(fallback));
  co_await std::move(write);

  if (!alive) co_return;
  // A form kept after the write (texts typed meanwhile) was opened from it.
  if (editedId && console.editedAdId == editedId) console.editedAdOpenedContent = adContentOf(fields);
  if (console.pendingNewAdId == documentId) {
    console.pendingNewAdId.reset();
    console.pendingNewAdFingerprint.reset();
  }
  if (adFormFingerprint(console) == fingerprint) clearAdForm(console);
}

QCoro::Task<void> runAdSaveAction(StudioConsoleState& console, std::shared_ptr<AdFormView> view) {
  // The page's message bar is looked up before the save waits.
  const std::shared_ptr<MessageSink> host = view->messageHost();
  QCoro::Task<void> save = saveAd(console);
  view->refreshOpenSection();
  try {
    co_await std::move(save);
  } catch (const AdDeletedMeanwhileError& gone) {
    if (view->isShown() && host && host->isShown()) host->showMessage(gone.message());
  } catch (...) {
    if (view->isShown() && host && host->isShown()) host->showMessage(describeSaveFailure(std::current_exception()));
  }
  view->refreshOpenSection();
}

void openAdForEditing(StudioConsoleState& console, const cloud::DocumentSnapshot& adDocument) {
  console.editedAdId = adDocument.id;
  console.editedAdOpenedContent = adContentOf(adDocument.data);
  console.adTitle.setText(listedText(adDocument, "title"));
  console.adSubtitle.setText(listedText(adDocument, "subtitle"));
  console.adImageUrl.setText(listedText(adDocument, "imageUrl"));
  console.adImageBase64.setText(listedText(adDocument, "imageBase64"));
  console.adActionUrl.setText(listedText(adDocument, "actionUrl"));
  console.notifyChanged();
}

void cancelAdEditing(StudioConsoleState& console) { clearAdForm(console); }

QCoro::Task<void> pickAdImage(StudioConsoleState& console, file_selector::FileSelectorService* selector,
                              std::shared_ptr<ConsoleView> view) {
  QCoro::Task<void> pick = pickAndOptimizeImage(selector, std::move(view), console.adImageBase64);
  co_await std::move(pick);
}

QString listedAdTitle(const cloud::DocumentSnapshot& adDocument) {
  return listedText(adDocument, "title", QStringLiteral("Ad"));
}

QString listedAdSubtitle(const cloud::DocumentSnapshot& adDocument) { return listedText(adDocument, "subtitle"); }

QCoro::Task<void> runAdDeleteAction(cloud::DocumentSnapshot adDocument, std::shared_ptr<ConsoleView> view) {
  const std::shared_ptr<MessageSink> host = view->messageHost();
  try {
    QCoro::Task<void> removal = deleteListedDocument(std::move(adDocument));
    co_await std::move(removal);
  } catch (...) {
    if (view->isShown() && host && host->isShown()) host->showMessage(describeSaveFailure(std::current_exception()));
  }
}

}  // namespace velmora
