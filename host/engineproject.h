#pragma once
// The engine project of the host: which files the engine loads and what it
// hands the application.

#include <string>
#include <vector>

#include "veneer/client/engineproject.h"

namespace velmora {

using veneer::EngineProject;
using veneer::WideString;

// The three paths below `dataFolder` (joined with "\"), no entry-point name,
// no arguments, both engine options 0.
EngineProject makeEngineProject(const WideString& dataFolder);

// The process's command-line arguments after the program path, as UTF-8; an
// argument that cannot be converted arrives as the empty text.
std::vector<std::string> collectEntryArguments();

// UTF-16 to UTF-8; none, the empty text and text with an unpaired surrogate
// all give the empty text.
std::string convertWideToUtf8(const WCHAR* text);

}  // namespace velmora
