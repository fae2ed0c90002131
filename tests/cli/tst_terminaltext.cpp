/*
 * Checks, row by row, that TerminalText::escaped leaves printable text as it is, including
 * non-ASCII letters and emoji, and turns each control character into a visible escape. This means
 * text shown on a terminal cannot clear it, set its title or start a line of its own.
 */
#include "cli/TerminalText.h"

#include <QtTest>

class TerminalTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlCharactersAreShownEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Registered as dev-1" << "Registered as dev-1";
        QTest::newRow("beyond ASCII") << "Wecker 🔔 für Jörg" << "Wecker 🔔 für Jörg";
        // Newline, carriage return and tab get their short backslash escapes; other controls below
        // 0x20, and DEL, are shown as \xHH with upper-case hex digits.
        QTest::newRow("newline") << "one\nScheduled 9 alarm(s)" << "one\\nScheduled 9 alarm(s)";
        QTest::newRow("carriage return") << "ok\rfake" << "ok\\rfake";
        QTest::newRow("tab") << "a\tb" << "a\\tb";
        QTest::newRow("clear screen") << "\x1b[2J\x1b[H" << "\\x1B[2J\\x1B[H";
        QTest::newRow("window title") << "\x1b]0;pwned\x07" << "\\x1B]0;pwned\\x07";
        QTest::newRow("NUL and DEL") << QString(QChar(0)) + QStringLiteral("\x7f") << "\\x00\\x7F";
        QTest::newRow("8-bit CSI") << QString(QChar(0x9b)) + QStringLiteral("2J") << "\\u009b2J";
    }

    void controlCharactersAreShownEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(TerminalText::escaped(text), shown);
    }
};

QTEST_GUILESS_MAIN(TerminalTextTest)
#include "tst_terminaltext.moc"
