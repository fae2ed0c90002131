/*
 * Escapes control characters in text bound for a terminal in one pass, so the result can never
 * span several lines.
 */
#include "cli/TerminalText.h"

QString TerminalText::escaped(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n')
            shown += QLatin1String("\\n");
        else if (code == u'\r')
            shown += QLatin1String("\\r");
        else if (code == u'\t')
            shown += QLatin1String("\\t");
        else if (code < 0x20 || code == 0x7f)
            shown += QLatin1String("\\x") + QStringLiteral("%1").arg(int(code), 2, 16, QLatin1Char('0')).toUpper();
        else if (code >= 0x80 && code <= 0x9f)
            // Terminals take these as the 8-bit forms of escape sequences (CSI is U+009B).
            shown += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}
