#include "cli/TerminalPermissionPrompter.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

TerminalPermissionPrompter::TerminalPermissionPrompter(std::optional<bool> presetAnswer)
    : m_presetAnswer(presetAnswer)
{
}

QCoro::Task<std::optional<bool>> TerminalPermissionPrompter::ask(QString, QString question)
{
    m_asked = true;
    if (m_presetAnswer)
        co_return m_presetAnswer;
    if (!isatty(STDIN_FILENO)) {
        m_unanswered = true;
        co_return std::nullopt;
    }
    // Reading blocks the event loop, which is fine for a verb that has nothing else to do while
    // the user thinks. A permanent decision is not taken from a stray Enter: ask until y or n.
    const std::string prompt = question.toStdString() + " [y/n] ";
    std::string line;
    for (;;) {
        std::fputs(prompt.c_str(), stderr);
        std::fflush(stderr);
        if (!std::getline(std::cin, line)) {
            std::fputs("\n", stderr);
            m_unanswered = true;
            co_return std::nullopt;
        }
        const QString answer = QString::fromStdString(line).trimmed().toLower();
        if (answer == QLatin1String("y") || answer == QLatin1String("yes"))
            co_return true;
        if (answer == QLatin1String("n") || answer == QLatin1String("no"))
            co_return false;
    }
}
