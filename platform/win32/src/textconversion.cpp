// UTF-16 to UTF-8 as kernel32 converts it (only the UTF-8 code page exists here).

#include <cstring>
#include <string>

#include "windows.h"
#include "windowstate.h"

using namespace velmora::win32;

namespace {
constexpr DWORD kErrorInvalidFlags = 1004;

// Writes one code point as 1 to 4 UTF-8 bytes, e.g. U+00E9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}
}  // namespace

extern "C" int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideText, int wideCount,
                                          LPSTR multiByteText, int multiByteCount, LPCSTR defaultChar,
                                          LPBOOL usedDefaultChar) {
  // Only CP_UTF8 exists. A count of 0 is refused. The default-character arguments must be null.
  if (codePage != CP_UTF8 || !wideText || wideCount == 0 || wideCount < -1 || multiByteCount < 0 ||
      defaultChar || usedDefaultChar || (multiByteCount > 0 && !multiByteText)) {
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Any flag but WC_ERR_INVALID_CHARS is refused.
  if (flags & ~DWORD(WC_ERR_INVALID_CHARS)) {
    setLastError(kErrorInvalidFlags);
    return 0;
  }
  // -1: the text runs to its terminator, which is converted too.
  const size_t count = wideCount == -1 ? std::char_traits<char16_t>::length(wideText) + 1 : size_t(wideCount);
  std::string out;
  // Every UTF-16 unit yields at least one byte, so `count` is a lower bound.
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const char32_t unit = wideText[i];
    char32_t code = unit;
    // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x1F600, 4
    // bytes.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && wideText[i + 1] >= 0xDC00 && wideText[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((unit - 0xD800) << 10) + (char32_t(wideText[i + 1]) - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (flags & WC_ERR_INVALID_CHARS) {
        setLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      code = 0xFFFD;
    }
    appendUtf8(out, code);
  }
  // Size query: with -1 the count includes the terminator's byte.
  if (multiByteCount == 0) return int(out.size());
  // The whole text is converted before the check, so a short buffer receives nothing.
  if (out.size() > size_t(multiByteCount)) {
    setLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(multiByteText, out.data(), out.size());
  return int(out.size());
}
