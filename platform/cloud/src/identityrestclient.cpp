/*
 * Implements the identity client over the REST protocol: sign-in, the password-reset mail,
 * sign-out, ID-token renewal and a stream of current-user changes. Every request goes through
 * post, which sends it with HttpExchange under the client's deadline and reply cap and turns each
 * transport outcome, non-JSON reply or non-2xx status into a thrown CloudError. The signed-in user
 * is held in m_currentUser; replacing it, or renewing its token, reschedules the single-shot
 * renewal timer and queues the user to each listener. Only one renewal runs at a time: other
 * callers of refresh wait on refreshSettled and share m_lastRefreshError.
 */
#include "identityrestclient.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkRequest>

#include "boundedjson.h"
#include "httpexchange.h"
#include "identityerrors.h"
#include "identityuser.h"
#include "idtokenclaims.h"
#include "signalorgone.h"

namespace cloud {
namespace {

// With QtWarningMsg as the default level, debug and info messages of this category stay off unless
// the logging rules enable them.
Q_LOGGING_CATEGORY(lcIdentity, "velmora.cloud.identity", QtWarningMsg)

constexpr std::chrono::milliseconds kMinimumRenewalDelay{1000};
// Background retries start at 30 s and double up to 5 min: 30, 60, 120, 240, then 300 s for every
// later failure.
constexpr std::chrono::milliseconds kFirstRetryDelay{30000};
constexpr std::chrono::milliseconds kLongestRetryDelay{5 * 60 * 1000};
// The longest single wait of the renewal timer.
constexpr std::chrono::milliseconds kLongestTimerStep{6 * 60 * 60 * 1000};

QString normalizedHost(QString host) {
  host = host.trimmed();
  for (const auto scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
    if (host.startsWith(scheme, Qt::CaseInsensitive)) host = host.mid(scheme.size());
  }
  while (host.endsWith(QLatin1Char('/'))) host.chop(1);
  return host;
}

// A missing key or a value that is not a string gives an empty string, which callers read as
// absent.
QString textOf(const Value& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? toQt(it->get<std::string>()) : QString();
}

// "3600" or 3600; 0 when missing, unreadable or out of range (negative, not
// finite, or beyond the last time a date-time can name).
qint64 secondsOf(const Value& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return 0;
  double seconds = 0;
  // Unsigned is tested first so that large positive integers are read whole.
  if (it->is_number_unsigned()) {
    seconds = static_cast<double>(it->get<std::uint64_t>());
  } else if (it->is_number_integer()) {
    seconds = static_cast<double>(it->get<std::int64_t>());
  } else if (it->is_number_float()) {
    seconds = it->get<double>();
  } else if (it->is_string()) {
    bool ok = false;
    // "3600" parses; "3600.5", "" or "1h" fail and give 0.
    const qint64 parsed = toQt(it->get<std::string>()).toLongLong(&ok);
    if (!ok) return 0;
    seconds = static_cast<double>(parsed);
  }
  // Range is checked on the double before the cast, so the cast only sees values that fit.
  // Booleans, null and objects fall through with seconds still 0.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > static_cast<double>(kLatestClaimSeconds)) return 0;
  return static_cast<qint64>(seconds);
}

// When the token expires: its `exp` claim, else now plus the lifetime the
// service gave.
QDateTime expiryOf(const QString& idToken, qint64 expiresInSeconds) {
  if (const auto claims = decodeIdTokenClaims(idToken)) {
    const QDateTime exp = claimTime(*claims, "exp");
    if (exp.isValid()) return exp;
  }
  // With neither a readable `exp` nor a lifetime from the service, the token is taken to last 3600
  // s.
  return QDateTime::currentDateTimeUtc().addSecs(expiresInSeconds > 0 ? expiresInSeconds : 3600);
}

// nullopt, not false, when the token does not decode or its claim is missing or not a boolean, so
// the caller can still ask the account record.
std::optional<bool> emailVerifiedClaim(const QString& idToken) {
  const auto claims = decodeIdTokenClaims(idToken);
  if (!claims) return std::nullopt;
  const auto it = claims->find("email_verified");
  if (it == claims->end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace

// Shared by the client's list, the handle and every queued delivery, so a delivery already queued
// still sees `active` turn false after unsubscribing.
struct IdentityRestClient::Listener {
  QPointer<QObject> context;
  std::function<void(UserPtr)> onEvent;
  std::function<void(const CloudError&)> onError;
  bool active = true;
};

class IdentityRestClient::ListenerHandle final : public Subscription {
public:
  ListenerHandle(IdentityRestClient* client, std::shared_ptr<Listener> listener)
      : m_client(client), m_listener(std::move(listener)) {}
  // Deactivating first turns deliveries already queued into no-ops; removal is skipped when the
  // QPointer shows the client is already destroyed.
  ~ListenerHandle() override {
    m_listener->active = false;
    if (m_client) m_client->removeListener(m_listener.get());
  }

private:
  QPointer<IdentityRestClient> m_client;
  std::shared_ptr<Listener> m_listener;
};

IdentityRestClient::IdentityRestClient(QString apiKey, QString emulatorHost, QObject* parent)
    : QObject(parent), m_apiKey(std::move(apiKey)), m_network(new QNetworkAccessManager(this)),
      m_renewalTimer(new QTimer(this)) {
  const QString host = normalizedHost(emulatorHost);
  if (host.isEmpty()) {
    m_toolkitBase = QStringLiteral("https://identitytoolkit.googleapis.com/v1/");
    m_secureTokenUrl = QStringLiteral("https://securetoken.googleapis.com/v1/token");
  } else {
    // The emulator takes the services' host names as path prefixes on plain http.
    m_toolkitBase = QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/").arg(host);
    m_secureTokenUrl = QStringLiteral("http://%1/securetoken.googleapis.com/v1/token").arg(host);
  }
  // Redirects are followed, but never from https to http.
  m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  // Single-shot: armRenewalTimer starts it again for each step of a long wait.
  m_renewalTimer->setSingleShot(true);
  connect(m_renewalTimer, &QTimer::timeout, this, &IdentityRestClient::onRenewalTimer);
}

IdentityRestClient::~IdentityRestClient() {
  // Anyone still holding the user object then sees sessionEnded, and idTokenFor refuses with
  // no-current-user.
  if (m_currentUser) m_currentUser->endSession();
}

void IdentityRestClient::setRenewalMargin(std::chrono::milliseconds margin) {
  m_renewalMargin = margin;
  // Takes effect at once; with nobody signed in this only clears the due time.
  scheduleRenewal();
}

UserPtr IdentityRestClient::currentUser() const { return m_currentUser; }

QUrl IdentityRestClient::toolkitUrl(const QString& method) const {
  QUrl url(m_toolkitBase + method);
  QUrlQuery query;
  // QUrlQuery encodes the key; the method name, such as "accounts:lookup", is appended to the base
  // as it stands.
  query.addQueryItem(QStringLiteral("key"), m_apiKey);
  url.setQuery(query);
  return url;
}

QCoro::Task<Value> IdentityRestClient::postJson(QUrl url, Value body) {
  QByteArray text = QByteArray::fromStdString(body.dump());
  auto posting = post(std::move(url), QByteArrayLiteral("application/json"), std::move(text));
  co_return co_await std::move(posting);
}

QCoro::Task<Value> IdentityRestClient::post(QUrl url, QByteArray contentType, QByteArray body) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  const HttpExchange::Limits limits{m_requestTimeout, kMaxReplyBytes};
  auto sending = HttpExchange::send(m_network, request, QByteArrayLiteral("POST"), body, true, limits);
  const HttpExchange exchange = co_await std::move(sending);
  exchange.logFailure(lcIdentity(), url, limits);
  // Every outcome but Answered throws network-request-failed with its reason, so callers only ever
  // catch CloudError.
  switch (exchange.outcome) {
    case HttpExchange::Outcome::Cancelled:
      throw identityNetworkError(QStringLiteral("the identity client was closed"));
    case HttpExchange::Outcome::TimedOut:
      throw identityNetworkError(QStringLiteral("no answer within %1 ms").arg(m_requestTimeout.count()));
    case HttpExchange::Outcome::TooLarge:
      throw identityNetworkError(QStringLiteral("an answer larger than %1 bytes").arg(kMaxReplyBytes));
    case HttpExchange::Outcome::Cut:
      throw identityNetworkError(QStringLiteral("the answer broke off: %1").arg(exchange.errorText));
    case HttpExchange::Outcome::Unreachable:
      // Refused or dropped connection, unknown host, TLS failure.
      throw identityNetworkError(exchange.errorText);
    case HttpExchange::Outcome::Answered:
      break;
  }
  const int code = exchange.status;
  // The body is parsed before the status is checked because error replies carry their reason in
  // JSON; JSON that is not an object counts as no JSON.
  const std::optional<Value> parsed = parseBoundedJson(exchange.body);
  if (!parsed || !parsed->is_object()) {
    // What answered is not the identity service (a proxy's error page, say).
    throw identityNetworkError(QStringLiteral("HTTP %1 without a JSON answer").arg(code));
  }
  const Value& json = *parsed;
  // An error reply {"error":{"message":"EMAIL_NOT_FOUND"}} throws user-not-found with that message
  // as detail; one without a message throws internal-error with "HTTP 400", say.
  if (code < 200 || code > 299) {
    QString message;
    const auto error = json.find("error");
    if (error != json.end() && error->is_object()) message = textOf(*error, "message");
    if (message.isEmpty()) throw identityError(QStringLiteral("internal-error"), QStringLiteral("HTTP %1").arg(code));
    throw identityError(identityErrorCode(message), message);
  }
  co_return json;
}

QCoro::Task<UserPtr> IdentityRestClient::signInWithEmailAndPassword(const QString& email, const QString& password) {
  Value body = Value::object();
  body["email"] = toStd(email);
  body["password"] = toStd(password);
  body["returnSecureToken"] = true;
  // After each await the QPointer tells whether the client was destroyed while the task was
  // suspended.
  QPointer<IdentityRestClient> guard(this);
  auto posting = postJson(toolkitUrl(QStringLiteral("accounts:signInWithPassword")), std::move(body));
  const Value reply = co_await std::move(posting);

  const QString idToken = textOf(reply, "idToken");
  const QString refreshToken = textOf(reply, "refreshToken");
  const QString uid = textOf(reply, "localId");
  if (idToken.isEmpty() || refreshToken.isEmpty() || uid.isEmpty()) {
    throw identityError(QStringLiteral("internal-error"), QStringLiteral("The sign-in answer holds no session."));
  }
  std::optional<QString> userEmail;
  if (const QString text = textOf(reply, "email"); !text.isEmpty()) userEmail = text;

  // The ID token says whether the address is verified; ask for the account
  // record only when it does not.
  std::optional<bool> verified = emailVerifiedClaim(idToken);
  // The lookup reports unverified unless users[0].emailVerified is a boolean true; a failed lookup
  // throws, so no user is created.
  if (!verified) {
    Value lookup = Value::object();
    lookup["idToken"] = toStd(idToken);
    auto posting = postJson(toolkitUrl(QStringLiteral("accounts:lookup")), std::move(lookup));
    const Value account = co_await std::move(posting);
    const auto users = account.find("users");
    verified = false;
    if (users != account.end() && users->is_array() && !users->empty() && (*users)[0].is_object()) {
      const auto flag = (*users)[0].find("emailVerified");
      verified = flag != (*users)[0].end() && flag->is_boolean() && flag->get<bool>();
    }
  }
  // Checked before `this` is used: the new user needs a live client.
  if (!guard) throw identityError(QStringLiteral("no-current-user"));

  auto user = std::make_shared<IdentityUser>(
      this, uid, userEmail, *verified,
      IdentityUser::Tokens{idToken, refreshToken, expiryOf(idToken, secondsOf(reply, "expiresIn"))});
  // Ends the previous user's session before the new one is announced.
  replaceCurrentUser(user);
  co_return user;
}

QCoro::Task<void> IdentityRestClient::sendPasswordResetEmail(const QString& email) {
  Value body = Value::object();
  body["requestType"] = "PASSWORD_RESET";
  body["email"] = toStd(email);
  auto posting = postJson(toolkitUrl(QStringLiteral("accounts:sendOobCode")), std::move(body));
  // The reply's content is not read; only a thrown error tells of failure.
  co_await std::move(posting);
}

QCoro::Task<void> IdentityRestClient::signOut() {
  replaceCurrentUser(nullptr);
  co_return;
}

void IdentityRestClient::replaceCurrentUser(std::shared_ptr<IdentityUser> user) {
  // The same user again changes nothing and notifies nobody.
  if (m_currentUser == user) return;
  if (m_currentUser) m_currentUser->endSession();
  m_currentUser = std::move(user);
  // Resetting makes a new account's first failed renewal wait 30 s, not the last account's longer
  // delay.
  m_retryDelay = std::chrono::milliseconds::zero();
  scheduleRenewal();
  notify();
}

QCoro::Task<QString> IdentityRestClient::idTokenFor(std::shared_ptr<IdentityUser> user, bool forceRefresh) {
  if (user->sessionEnded()) throw identityError(QStringLiteral("no-current-user"));
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // A token with 20 s left, or with no valid expiry, is renewed first; one with 60 s left is
  // returned as it is.
  if (!forceRefresh && user->expiresAt().isValid() && now.msecsTo(user->expiresAt()) > kExpiryBuffer.count()) {
    co_return user->idToken();
  }
  auto writing = refresh(user);
  co_await std::move(writing);
  co_return user->idToken();
}

QCoro::Task<void> IdentityRestClient::refresh(std::shared_ptr<IdentityUser> user) {
  QPointer<IdentityRestClient> guard(this);
  if (m_refreshing) {
    // One renewal at a time: wait for the running one and share its outcome.
    // The client may be destroyed meanwhile: the wait then ends as well.
    while (guard && m_refreshing) co_await SignalOrGone(this, &IdentityRestClient::refreshSettled);
    if (!guard || user->sessionEnded()) throw identityError(QStringLiteral("no-current-user"));
    if (m_lastRefreshError) throw *m_lastRefreshError;
    co_return;
  }

  // Set before the first await, so a caller arriving during the request takes the waiting branch.
  m_refreshing = true;
  QUrl url(m_secureTokenUrl);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("key"), m_apiKey);
  url.setQuery(query);
  const QByteArray form = QByteArrayLiteral("grant_type=refresh_token&refresh_token=") +
                          QUrl::toPercentEncoding(user->refreshToken());

  std::optional<CloudError> failure;
  Value reply;
  // Errors are caught so that the flag is cleared and the waiters are woken on failure too.
  try {
    auto posting = post(url, QByteArrayLiteral("application/x-www-form-urlencoded"), form);
    reply = co_await std::move(posting);
  } catch (const CloudError& error) {
    failure = error;
  }
  // The client is gone: its members are not touched and waiters have already been released by
  // their own guard checks.
  if (!guard) throw identityError(QStringLiteral("no-current-user"));

  const QString idToken = textOf(reply, "id_token");
  const QString refreshToken = textOf(reply, "refresh_token");
  // A 2xx reply without `id_token` counts as a failure too.
  if (!failure && idToken.isEmpty()) {
    failure = identityError(QStringLiteral("internal-error"), QStringLiteral("The renewal answer holds no ID token."));
  }
  // The account was signed out while the request ran, so its new tokens are discarded.
  if (!failure && user->sessionEnded()) failure = identityError(QStringLiteral("no-current-user"));

  // Flag and error are stored before the signal so that woken waiters read this outcome.
  m_refreshing = false;
  m_lastRefreshError = failure;
  if (failure) {
    Q_EMIT refreshSettled();
    // The service refused the session for good: the account is signed out,
    // as the official SDKs do it.
    if (endsSession(failure->code()) && m_currentUser == user) replaceCurrentUser(nullptr);
    throw *failure;
  }

  // The service may leave `refresh_token` out; the old one is then kept.
  user->setTokens({idToken, refreshToken.isEmpty() ? user->refreshToken() : refreshToken,
                   expiryOf(idToken, secondsOf(reply, "expires_in"))});
  // A claim that is absent keeps the stored email or verified flag.
  if (const auto claims = decodeIdTokenClaims(idToken)) {
    std::optional<QString> email = user->email();
    if (const QString text = textOf(*claims, "email"); !text.isEmpty()) email = text;
    const auto verified = emailVerifiedClaim(idToken);
    user->setProfile(email, verified.value_or(user->emailVerified()));
  }
  // Emitted after setTokens, so waiters return the new token.
  Q_EMIT refreshSettled();
  // A renewal for a user that is no longer current only updates that object.
  if (m_currentUser == user) {
    m_retryDelay = std::chrono::milliseconds::zero();
    scheduleRenewal();
    notify();
  }
}

QCoro::Task<void> IdentityRestClient::renewInBackground() {
  auto user = m_currentUser;
  if (!user) co_return;
  QPointer<IdentityRestClient> guard(this);
  std::optional<CloudError> failure;
  try {
    auto writing = refresh(user);
    co_await std::move(writing);
  } catch (const CloudError& error) {
    failure = error;
  }
  // Stops on success (refresh rescheduled), when the client is gone, or when the user changed; a
  // refusal for good has already signed out, so it stops here too.
  if (!guard || !failure || m_currentUser != user) co_return;
  // Not refused for good (no connection, say): try again later, less often
  // each time, for as long as the account stays signed in.
  m_retryDelay = std::clamp(m_retryDelay * 2, kFirstRetryDelay, kLongestRetryDelay);
  scheduleRenewal(m_retryDelay);
}

void IdentityRestClient::scheduleRenewal(std::chrono::milliseconds retryDelay) {
  if (!m_currentUser || m_currentUser->sessionEnded()) {
    m_renewalTimer->stop();
    m_renewalDue = QDateTime();
    return;
  }
  const QDateTime now = QDateTime::currentDateTimeUtc();
  std::chrono::milliseconds delay = retryDelay;
  if (delay <= std::chrono::milliseconds::zero()) {
    // Sixty minutes left with a five-minute margin renews after 55 min; four minutes left renews
    // after 2 min. A token already expired, or with no valid expiry, gives zero or less.
    const std::chrono::milliseconds remaining{now.msecsTo(m_currentUser->expiresAt())};
    // Short-lived tokens (shorter than the margin) are renewed at half-life.
    delay = remaining > m_renewalMargin ? remaining - m_renewalMargin : remaining / 2;
  }
  // At least 1 s, so an expired token does not renew in a tight loop.
  m_renewalDue = now.addMSecs(std::max(delay, kMinimumRenewalDelay).count());
  armRenewalTimer();
}

void IdentityRestClient::armRenewalTimer() {
  // A QTimer counts at most an int of milliseconds (24.8 days), so a long
  // wait is made of steps, each checking how much of it is left.
  const qint64 left = std::max<qint64>(QDateTime::currentDateTimeUtc().msecsTo(m_renewalDue), 0);
  // A wait of 20 h runs as 6, 6, 6 and 2 h; a due time already past starts a zero wait, which
  // fires at once.
  m_renewalTimer->start(std::chrono::milliseconds{std::min<qint64>(left, kLongestTimerStep.count())});
}

void IdentityRestClient::onRenewalTimer() {
  // Fired before the due time, a step of a long wait or after the clock moved back: the rest is
  // waited again.
  if (m_renewalDue.isValid() && QDateTime::currentDateTimeUtc() < m_renewalDue) {
    armRenewalTimer();
    return;
  }
  renewInBackground();
}

void IdentityRestClient::notify() {
  const auto listeners = m_listeners;
  // Iterates a copy of the list.
  for (const auto& listener : listeners) deliver(listener);
}

void IdentityRestClient::deliver(const std::shared_ptr<Listener>& listener) {
  QObject* context = listener->context.data();
  if (!listener->active || !context) return;
  // The user is captured now, so each event reports the user as it was at this change, even if it
  // changes again before delivery.
  UserPtr user = m_currentUser;
  // Queued to the context's event loop; `active` and the context are checked again when it runs,
  // since either may change meanwhile.
  QMetaObject::invokeMethod(
      context,
      [listener, user] {
        if (listener->active && listener->context && listener->onEvent) listener->onEvent(user);
      },
      Qt::QueuedConnection);
}

SubscriptionPtr IdentityRestClient::idTokenChanges(QObject* context, std::function<void(UserPtr)> onEvent,
                                                   std::function<void(const CloudError&)> onError) {
  auto listener = std::make_shared<Listener>();
  // With no context the client itself receives the events.
  listener->context = context ? context : this;
  listener->onEvent = std::move(onEvent);
  listener->onError = std::move(onError);
  m_listeners.push_back(listener);
  // The new listener first gets the current user, which may be nullptr.
  deliver(listener);
  return std::make_unique<ListenerHandle>(this, listener);
}

void IdentityRestClient::removeListener(const Listener* listener) {
  // Matched by address, the pointer the handle holds.
  std::erase_if(m_listeners, [listener](const auto& entry) { return entry.get() == listener; });
}

}  // namespace cloud
