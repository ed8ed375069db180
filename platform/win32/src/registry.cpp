// The registry, read from a .reg-style text file (see RegGetValueW in windows.h).

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include <QtCore/QString>

#include "windows.h"

namespace {

// Holds one parsed value: `type` says whether `dword` or `text` is meaningful.
struct Value {
  DWORD type = 0;
  DWORD dword = 0;
  std::u16string text;
};

// Only ASCII letters are folded; other characters must match exactly.
std::u16string lower(std::u16string s) {
  for (auto& c : s) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  }
  return s;
}

// Each file line is read as UTF-8, and surrounding whitespace is stripped.
std::u16string trimmed(const std::string& line) {
  return QString::fromUtf8(line.data(), qsizetype(line.size())).trimmed().toStdU16String();
}

std::optional<Value> parseValue(const std::u16string& data) {
  Value value;
  // "dword:" plus up to 8 hex digits, e.g. "dword:0000001f" gives 31; nine or more digits are
  // refused even if the number fits.
  if (data.rfind(u"dword:", 0) == 0) {
    bool ok = false;
    const QString hex = QString::fromStdU16String(data.substr(6));
    value.dword = hex.toUInt(&ok, 16);
    if (!ok || hex.size() > 8) return std::nullopt;
    value.type = REG_DWORD;
    return value;
  }
  // Quoted data becomes REG_SZ with the quotes removed; escapes inside are kept as written.
  if (data.size() >= 2 && data.front() == u'"' && data.back() == u'"') {
    value.type = REG_SZ;
    value.text = data.substr(1, data.size() - 2);
    return value;
  }
  return std::nullopt;
}

// Finds `name` under `keyPath` (both compared without regard to case).
std::optional<Value> lookUp(const std::u16string& keyPath, const std::u16string& name) {
  // The file is reopened and scanned on every call; an unset or empty variable, or an unreadable
  // file, means the value is not found.
  const char* file = std::getenv("VELMORA_REGISTRY_FILE");
  if (!file || !*file) return std::nullopt;
  std::ifstream in(file);
  if (!in) return std::nullopt;
  const std::u16string wantedKey = lower(keyPath);
  // Names are written quoted in the file, so the quotes are part of the comparison.
  const std::u16string wantedName = lower(u"\"" + name + u"\"");
  bool inKey = false;
  std::string raw;
  while (std::getline(in, raw)) {
    const std::u16string line = trimmed(raw);
    if (line.empty() || line.front() == u';') continue;
    // A header switches matching on or off, so a repeated section with the same path is searched
    // again.
    if (line.front() == u'[' && line.back() == u']') {
      inKey = lower(line.substr(1, line.size() - 2)) == wantedKey;
      continue;
    }
    if (!inKey) continue;
    const size_t equals = line.find(u'=');
    if (equals == std::u16string::npos) continue;
    if (lower(QString::fromStdU16String(line.substr(0, equals)).trimmed().toStdU16String()) != wantedName) continue;
    // The first matching name decides: if its data does not parse, the lookup fails rather than
    // scanning on.
    return parseValue(QString::fromStdU16String(line.substr(equals + 1)).trimmed().toStdU16String());
  }
  return std::nullopt;
}

}  // namespace

extern "C" LSTATUS WINAPI RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type,
                                       LPVOID data, LPDWORD dataSize) {
  // Only HKEY_CURRENT_USER is backed by the file.
  if (key != HKEY_CURRENT_USER) return ERROR_INVALID_HANDLE;
  // At least one accepted type must be requested, and a buffer needs its size.
  if ((data && !dataSize) || !(flags & (RRF_RT_REG_DWORD | RRF_RT_REG_SZ))) return ERROR_INVALID_PARAMETER;
  std::u16string path = u"HKEY_CURRENT_USER";
  // Builds the header text, e.g. subkey "Software\Demo" gives "HKEY_CURRENT_USER\Software\Demo".
  if (subKey && *subKey) path += u"\\" + std::u16string(subKey);
  const std::optional<Value> found = lookUp(path, value ? std::u16string(value) : std::u16string());
  if (!found) return ERROR_FILE_NOT_FOUND;
  // A value whose type the flags exclude is reported as unsupported, not as missing.
  if ((found->type == REG_DWORD && !(flags & RRF_RT_REG_DWORD)) ||
      (found->type == REG_SZ && !(flags & RRF_RT_REG_SZ))) {
    return ERROR_UNSUPPORTED_TYPE;
  }
  if (type) *type = found->type;
  // A string's size counts its terminator: "abc" needs (3 + 1) * 2 = 8 bytes.
  const DWORD needed = found->type == REG_DWORD ? DWORD(sizeof(DWORD))
                                                : DWORD((found->text.size() + 1) * sizeof(WCHAR));
  // Without a buffer, only the needed size is reported.
  if (!data) {
    if (dataSize) *dataSize = needed;
    return ERROR_SUCCESS;
  }
  // A short buffer gets the needed size back and no data.
  if (*dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  if (found->type == REG_DWORD) {
    std::memcpy(data, &found->dword, sizeof(DWORD));
  } else {
    std::memcpy(data, found->text.c_str(), needed);
  }
  *dataSize = needed;
  return ERROR_SUCCESS;
}
