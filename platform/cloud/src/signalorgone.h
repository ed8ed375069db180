#pragma once
// An awaitable that resumes the awaiting coroutine when a signal of an object
// fires or when the object is destroyed, whichever comes first, and answers
// whether the object is still alive. QCoro's own signal and reply awaiters
// wait for ever once their object is gone (a reply deleted with its network
// manager, a client destroyed while a caller waits for its renewal), which
// leaves the caller suspended and its coroutine frame leaked.
//
// A resumption caused by the destruction is posted to the event loop, so the
// destructor that caused it finishes before the awaiting code runs.

#include <coroutine>
#include <memory>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace cloud {

template <typename T, typename Signal>
class SignalOrGone {
public:
  SignalOrGone(T* object, Signal signal) : m_object(object), m_signal(signal) {}

  bool await_ready() const noexcept { return m_object.isNull(); }

  void await_suspend(std::coroutine_handle<> handle) {
    // Whichever comes first resumes, once: a queued call already posted may
    // still arrive after its connection was dropped.
    struct Wait {
      QMetaObject::Connection fired;
      QMetaObject::Connection gone;
      bool done = false;
      bool finish() {
        if (done) return false;
        done = true;
        QObject::disconnect(fired);
        QObject::disconnect(gone);
        return true;
      }
    };
    auto wait = std::make_shared<Wait>();
    T* object = m_object.data();
    // Queued, as QCoro's own signal awaiter does: the emitter finishes its
    // work before the awaiting code runs.
    wait->fired = QObject::connect(
        object, m_signal, object,
        [wait, handle](auto&&...) {
          if (wait->finish()) handle.resume();
        },
        Qt::QueuedConnection);
    wait->gone = QObject::connect(object, &QObject::destroyed, [wait, handle] {
      if (wait->finish()) QTimer::singleShot(0, [handle] { handle.resume(); });
    });
  }

  bool await_resume() const noexcept { return !m_object.isNull(); }

private:
  QPointer<T> m_object;
  Signal m_signal;
};

}  // namespace cloud
