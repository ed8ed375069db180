/*
 * Turns image text into bytes: decodeImageText() drops any data-URL prefix up to the last comma,
 * and decodeBase64() feeds each character's 6-bit value from base64Value() into a bit accumulator.
 */
#include "imagetext.h"

namespace velmora {

namespace {

// The standard alphabet only; "=", blanks and the URL-safe "-" and "_" give -1.
int base64Value(char16_t c) {
  if (c >= u'A' && c <= u'Z')
    return c - u'A';
  if (c >= u'a' && c <= u'z')
    return c - u'a' + 26;
  if (c >= u'0' && c <= u'9')
    return c - u'0' + 52;
  if (c == u'+')
    return 62;
  if (c == u'/')
    return 63;
  return -1;
}

std::optional<QByteArray> decodeBase64(QStringView text) {
  if (text.size() % 4 != 0)
    return std::nullopt;
  qsizetype padding = 0;
  if (text.endsWith(u"=="))
    padding = 2;
  else if (text.endsWith(u'='))
    padding = 1;
  QByteArray bytes;
  bytes.reserve(text.size() / 4 * 3);
  quint32 buffer = 0;
  int bits = 0;
  const qsizetype dataLength = text.size() - padding;
  for (qsizetype i = 0; i < dataLength; ++i) {
    const int value = base64Value(text.at(i).unicode());
    if (value < 0)
      return std::nullopt;  // also "=" before the end
    // Each character adds 6 bits and a byte comes out whenever 8 are held; "TWE=" gives 18 bits
    // and two bytes, and the last 2 bits are dropped.
    buffer = (buffer << 6) | quint32(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.append(char((buffer >> bits) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace

std::optional<QByteArray> decodeImageText(const QString& text) {
  if (text.trimmed().isEmpty())
    return std::nullopt;
  const qsizetype comma = text.lastIndexOf(u',');
  const QStringView kept = comma >= 0 ? QStringView(text).mid(comma + 1) : QStringView(text);
  return decodeBase64(kept);
}

}  // namespace velmora
