#pragma once
// Tool tips made from stored or outside text (a genre, an e-mail address, a
// section title). A tool tip shows as rich text whenever its text looks like
// markup; plainToolTip gives text that the tool tip shows exactly as written.

#include <QtCore/QString>

namespace velmora {

// `text` itself when a tool tip would show it as written, else `text` escaped
// into a rich-text paragraph that keeps its spaces.
QString plainToolTip(const QString& text);

}  // namespace velmora
