#pragma once
// Image text: an image held as a data URL ("data:image/jpeg;base64,...") or
// as bare base64 text.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace velmora {

// The bytes of an image text: none for a blank text; otherwise the part after
// the last comma (or the whole text, untrimmed, when there is no comma)
// decoded as standard base64 (RFC 4648 alphabet, "=" padding to a multiple of
// four; blanks or other characters give none). Never throws; the bytes need
// not form an image.
std::optional<QByteArray> decodeImageText(const QString& text);

}  // namespace velmora
