#pragma once
// Small helpers of the core screen tests: a signed-in user stand-in, the
// texts a screen shows, and rendering to PNG for a look by eye.

#include <QtCore/QDir>
#include <QtCore/QProcessEnvironment>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include <QtCore/QPointer>

#include "cloud/identity.h"

namespace testkit {

class StubUser final : public cloud::User {
public:
  explicit StubUser(QString uid, QString email = {}) : m_uid(std::move(uid)), m_email(std::move(email)) {}
  QString uid() const override { return m_uid; }
  std::optional<QString> email() const override {
    return m_email.isEmpty() ? std::nullopt : std::optional<QString>(m_email);
  }
  bool emailVerified() const override { return true; }
  QCoro::Task<QString> getIdToken(bool) override { co_return QStringLiteral("token-") + m_uid; }
  QCoro::Task<cloud::IdTokenResult> getIdTokenResult(bool) override {
    cloud::IdTokenResult result;
    result.token = QStringLiteral("token-") + m_uid;
    co_return result;
  }

private:
  QString m_uid;
  QString m_email;
};

inline std::shared_ptr<cloud::User> user(const QString& uid, const QString& email = {}) {
  return std::make_shared<StubUser>(uid, email);
}

// An identity client that holds one account in memory: the token stream
// delivers the current user once (queued) and then every sign-out.
class StubIdentity final : public cloud::IdentityClient {
public:
  explicit StubIdentity(cloud::UserPtr user) : m_user(std::move(user)) {}

  cloud::UserPtr currentUser() const override { return m_user; }
  QCoro::Task<cloud::UserPtr> signInWithEmailAndPassword(const QString&, const QString&) override {
    co_return m_user;
  }
  QCoro::Task<void> sendPasswordResetEmail(const QString&) override { co_return; }
  QCoro::Task<void> signOut() override {
    ++signOutCalls;
    m_user.reset();
    for (auto& listener : m_listeners) {
      if (listener->context) listener->onEvent(nullptr);
    }
    co_return;
  }
  cloud::SubscriptionPtr idTokenChanges(QObject* context, std::function<void(cloud::UserPtr)> onEvent,
                                        std::function<void(const cloud::CloudError&)>) override {
    auto listener = std::make_shared<Listener>();
    listener->context = context;
    listener->onEvent = std::move(onEvent);
    m_listeners.push_back(listener);
    QMetaObject::invokeMethod(
        context, [this, listener] { if (listener->context && listener->onEvent) listener->onEvent(m_user); },
        Qt::QueuedConnection);
    return std::make_unique<Sub>(listener);
  }

  int signOutCalls = 0;

private:
  struct Listener {
    QPointer<QObject> context;
    std::function<void(cloud::UserPtr)> onEvent;
  };
  struct Sub final : cloud::Subscription {
    explicit Sub(std::shared_ptr<Listener> l) : listener(std::move(l)) {}
    ~Sub() override { listener->context = nullptr; listener->onEvent = {}; }
    std::shared_ptr<Listener> listener;
  };
  cloud::UserPtr m_user;
  std::vector<std::shared_ptr<Listener>> m_listeners;
};

// Texts of the visible labels and buttons below `root` (ElidingLabel shows
// its text as accessible name).
inline QStringList visibleTexts(const QWidget* root) {
  QStringList texts;
  for (const QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root)) continue;
    if (auto* label = qobject_cast<const QLabel*>(w)) {
      if (!label->text().isEmpty()) texts << label->text();
    } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
      if (!button->text().isEmpty()) texts << button->text();
    } else if (w->inherits("velmora::ElidingLabel")) {
      texts << w->accessibleName();
    }
  }
  return texts;
}

inline QAbstractButton* buttonWithText(const QWidget* root, const QString& text) {
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
    if (button->text() == text && button->isVisibleTo(root)) return button;
  }
  return nullptr;
}

// A file of the source tree.
inline QString sourcePath(const QString& relative) {
  QString dir = qEnvironmentVariable("VELMORA_SOURCE_DIR");
#ifdef VELMORA_TEST_SOURCE_DIR
  if (dir.isEmpty()) dir = QStringLiteral(VELMORA_TEST_SOURCE_DIR);
#endif
  return QDir(dir).absoluteFilePath(relative);
}

inline QString outputPath(const QString& fileName) {
  QString dir = qEnvironmentVariable("VELMORA_TEST_OUTPUT_DIR");
#ifdef VELMORA_TEST_OUTPUT_DIR
  if (dir.isEmpty()) dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR);
#endif
  if (dir.isEmpty()) dir = QDir::tempPath();
  QDir().mkpath(dir);
  return QDir(dir).absoluteFilePath(fileName);
}

// Handles the events posted so far (layouts, deferred deletes, queued
// signals): what a test waits for after a change whose effects are all
// within the process.
inline void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// Shows `widget` at `size`, lets it settle (its window exposed, its layouts
// done: the events posted so far handled) and saves it as a PNG.
inline bool renderToPng(QWidget* widget, const QSize& size, const QString& fileName) {
  widget->resize(size);
  widget->show();
  if (widget->isWindow() && !QTest::qWaitForWindowExposed(widget)) return false;
  settle();
  return widget->grab().save(outputPath(fileName));
}

// The text that `widget`'s tool tip shows: a tool tip that looks like markup
// is shown as rich text.
inline QString shownToolTip(const QWidget* widget) {
  const QString tip = widget->toolTip();
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

}  // namespace testkit
