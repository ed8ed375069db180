#pragma once
// What an engine is to run: the three files and what to hand the application.

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace veneer {

using WideString = std::basic_string<WCHAR>;

struct EngineProject {
  WideString assetFolder;     // UTF-16 path
  WideString icuDataFile;     // UTF-16 path
  WideString aotLibraryFile;  // UTF-16 path
  std::string entryPointName;               // UTF-8; empty: the default entry routine
  std::vector<std::string> entryArguments;  // UTF-8
  int32_t engineOptionA = 0;                // engine options, passed through
  int32_t engineOptionB = 0;
};

}  // namespace veneer
