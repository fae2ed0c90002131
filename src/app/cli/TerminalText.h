#pragma once

#include <QString>

// Text from outside (the bridge, files, the keyring) on its way to a terminal. Control characters
// are shown as escapes, so a bridge cannot move the cursor, clear the screen, set the window title
// or turn one status line into several that scripts would misread.
namespace TerminalText {
// C0 controls, DEL and C1 controls as "\n", "\r", "\t" or "\xHH" / "\u0085"; everything else as is.
QString escaped(const QString &text);
}
