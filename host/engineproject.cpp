/*
 * Builds the engine project's file paths under a data folder and turns the process's command line
 * into UTF-8 arguments for the engine. collectEntryArguments converts each argument with
 * convertWideToUtf8, which measures the text first and then converts it into a buffer of exactly
 * that size.
 */
#include "engineproject.h"

#include <windows.h>

namespace velmora {

EngineProject makeEngineProject(const WideString& dataFolder) {
  EngineProject project;
  project.assetFolder = dataFolder + TEXT("\\veneer_assets");
  project.icuDataFile = dataFolder + TEXT("\\icudtl.dat");
  project.aotLibraryFile = dataFolder + TEXT("\\app.so");
  return project;
}

std::vector<std::string> collectEntryArguments() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  // On failure no arguments are passed at all.
  if (!arguments) return {};
  std::vector<std::string> converted;
  // Index 0 is the program path, so conversion starts at 1.
  for (int i = 1; i < count; ++i) converted.push_back(convertWideToUtf8(arguments[i]));
  LocalFree(arguments);
  return converted;
}

std::string convertWideToUtf8(const WCHAR* text) {
  if (!text) return {};
  // The measure includes the terminator: 1 is the empty text, 0 a failure.
  const int measure = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  if (measure <= 1) return {};
  const int length = int(std::char_traits<WCHAR>::length(text));
  // The buffer excludes the terminator: "ab" measures 3, so it holds 2 bytes, and the second call
  // passes the length without the terminator to match.
  std::string utf8(size_t(measure - 1), '\0');
  const int converted =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), measure - 1, nullptr, nullptr);
  // A failed conversion gives the empty text.
  if (converted == 0) return {};
  return utf8;
}

}  // namespace velmora
