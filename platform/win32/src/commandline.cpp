// The process's command line as Windows presents it, and the shell's splitter.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "windows.h"
#include "windowstate.h"

namespace velmora::win32 {
namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// UTF-8 to UTF-16; a byte that does not start or continue a valid sequence
// becomes the lone low surrogate 0xDC00 + byte, so it stays visible as an
// invalid character to whoever converts the text back.
std::u16string decodeArgument(const std::string& bytes) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    int length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      length = 2, code = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3, code = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4, code = b & 0x07, minimum = 0x10000;
    }
    bool valid = length > 0 && i + length <= n;
    for (int k = 1; valid && k < length; ++k) {
      valid = (s[i + k] & 0xC0) == 0x80;
      code = (code << 6) | (s[i + k] & 0x3F);
    }
    valid = valid && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
      out.push_back(char16_t(0xDC00 + b));
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(char16_t(0xD800 + (code >> 10)));
      out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(char16_t(code));
    }
    i += length;
  }
  return out;
}

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::u16string quoteArgument(const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string::npos) return argument;
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, u'\\');
  out.push_back(u'"');
  return out;
}

// The program name follows simpler rules on Windows: quoted as a whole, no
// escapes; a quote cannot be part of it.
std::u16string quoteProgramName(std::u16string name) {
  std::erase(name, u'"');
  if (name.empty() || name.find_first_of(u" \t") != std::u16string::npos) return u"\"" + name + u"\"";
  return name;
}

std::vector<std::string> processArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < all.size()) {
    const size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

std::vector<std::u16string> splitCommandLine(const char16_t* p) {
  std::vector<std::u16string> arguments;
  // The program name: up to the next blank, or a quoted span without escapes.
  std::u16string program;
  if (*p == u'"') {
    ++p;
    while (*p && *p != u'"') program.push_back(*p++);
    if (*p == u'"') ++p;
  } else {
    while (*p && !isBlank(*p)) program.push_back(*p++);
  }
  arguments.push_back(program);

  for (;;) {
    while (isBlank(*p)) ++p;
    if (!*p) break;
    std::u16string argument;
    bool quoted = false;
    while (*p && (quoted || !isBlank(*p))) {
      if (*p == u'\\') {
        size_t backslashes = 0;
        while (*p == u'\\') ++backslashes, ++p;
        if (*p == u'"') {
          argument.append(backslashes / 2, u'\\');
          if (backslashes % 2) {
            argument.push_back(u'"');
            ++p;
          }
        } else {
          argument.append(backslashes, u'\\');
        }
      } else if (*p == u'"') {
        if (quoted && p[1] == u'"') {  // "" inside quotes: a literal quote
          argument.push_back(u'"');
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        argument.push_back(*p++);
      }
    }
    arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace
}  // namespace velmora::win32

using namespace velmora::win32;

extern "C" {

LPWSTR WINAPI GetCommandLineW(void) {
  static std::u16string* commandLine = [] {
    const std::vector<std::string> arguments = processArguments();
    auto* text = new std::u16string;
    for (size_t i = 0; i < arguments.size(); ++i) {
      const std::u16string argument = decodeArgument(arguments[i]);
      if (i > 0) text->push_back(u' ');
      text->append(i == 0 ? quoteProgramName(argument) : quoteArgument(argument));
    }
    return text;
  }();
  return commandLine->data();
}

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* argumentCount) {
  if (!argumentCount) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> arguments;
  if (!commandLine || !*commandLine) {
    // An empty command line names the program itself.
    const std::vector<std::string> process = processArguments();
    arguments.push_back(decodeArgument(process.empty() ? std::string() : process.front()));
  } else {
    arguments = splitCommandLine(commandLine);
  }

  // One block, released with LocalFree: the pointer array, then the texts.
  size_t bytes = (arguments.size() + 1) * sizeof(LPWSTR);
  for (const auto& a : arguments) bytes += (a.size() + 1) * sizeof(WCHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(bytes));
  if (!block) return nullptr;
  auto** argv = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<WCHAR*>(block + (arguments.size() + 1) * sizeof(LPWSTR));
  for (size_t i = 0; i < arguments.size(); ++i) {
    argv[i] = text;
    std::memcpy(text, arguments[i].c_str(), (arguments[i].size() + 1) * sizeof(WCHAR));
    text += arguments[i].size() + 1;
  }
  argv[arguments.size()] = nullptr;
  *argumentCount = int(arguments.size());
  return argv;
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

}  // extern "C"
