#pragma once

#include "platform/PermissionPrompter.h"

// Asks on the command line. An answer given up front (--allow / --deny) is used as is; otherwise
// the question goes to standard error and the answer is read from standard input, but only when
// that is a terminal: piped input is a script's, which cannot have meant to answer, so the request
// stays undecided instead.
class TerminalPermissionPrompter : public PermissionPrompter
{
public:
    explicit TerminalPermissionPrompter(std::optional<bool> presetAnswer = std::nullopt);

    QCoro::Task<std::optional<bool>> ask(QString service, QString question) override;

    // Whether a request reached the prompt at all; one answered from an earlier decision does not.
    bool wasAsked() const { return m_asked; }
    // Whether a question went unanswered because nobody was there to answer it.
    bool wasUnanswered() const { return m_unanswered; }

private:
    std::optional<bool> m_presetAnswer;
    bool m_asked = false;
    bool m_unanswered = false;
};
