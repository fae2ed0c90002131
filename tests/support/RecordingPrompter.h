#pragma once

#include "platform/PermissionPrompter.h"

#include <QStringList>

// Answers every question the same way (nullopt: nobody there) and remembers who asked.
class RecordingPrompter : public PermissionPrompter
{
public:
    explicit RecordingPrompter(std::optional<bool> answer) : m_answer(answer) {}
    QCoro::Task<std::optional<bool>> ask(QString service, QString) override
    {
        askedFor.append(service);
        co_return m_answer;
    }
    QStringList askedFor;

private:
    std::optional<bool> m_answer;
};
