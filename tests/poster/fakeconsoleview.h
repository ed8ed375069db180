#pragma once
// A console screen without widgets: records the bars it shows, and can be
// "closed" or lose its message-bar host at any moment.

#include <memory>

#include <QtCore/QStringList>

#include "app/media/consoleview.h"
#include "app/media/mediasaveview.h"

class FakeMessageHost final : public velmora::MessageSink {
public:
  bool shown = true;
  QStringList messages;
  bool isShown() const override { return shown; }
  // Appends even when shown is false: the code under test must check isShown itself.
  void showMessage(const QString& text) override { messages.append(text); }
};

template <typename Base>
class FakeViewOf : public Base {
public:
  bool shown = true;
  // Held by shared_ptr so messageHost() hands out the same object that messages() reads.
  std::shared_ptr<FakeMessageHost> host = std::make_shared<FakeMessageHost>();
  bool isShown() const override { return shown; }
  std::shared_ptr<velmora::MessageSink> messageHost() override { return host; }
  const QStringList& messages() const { return host->messages; }
};

using FakeConsoleView = FakeViewOf<velmora::ConsoleView>;

class FakeMediaSaveView final : public FakeViewOf<velmora::MediaSaveView> {
public:
  bool formValid = true;
  int validations = 0;
  int focusClears = 0;
  int refreshes = 0;
  bool validateForm() override {
    ++validations;
    return formValid;
  }
  void clearFocus() override { ++focusClears; }
  void refreshOpenSection() override { ++refreshes; }
};
