#pragma once

#include "consoleview.h"

namespace velmora {

// The media editor's screen steps that a save takes.
class MediaSaveView : public ConsoleView {
public:
  // Validates the media form; each field shows its own error text.
  virtual bool validateForm() = 0;
  // Takes the keyboard focus away from the form.
  virtual void clearFocus() = 0;
  // refreshOpenSection with an empty change: rebuilds the open section page
  // while it is open.
  virtual void refreshOpenSection() = 0;
};

}  // namespace velmora
