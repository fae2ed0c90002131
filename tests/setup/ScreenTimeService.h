#pragma once

#include "platform/AuthorizationCenter.h"
#include "platform/PermissionPrompter.h"
#include "support/TestEnvironment.h"

#include <QStringList>

// Points the Screen Time service at the test's own service store for as long as it lives, so a
// decision made in one test function never leaks into the next.
class ScreenTimeService
{
public:
    explicit ScreenTimeService(const TestEnvironment &env)
    {
        AuthorizationCenter::setShared(std::make_shared<StoreAuthorizationCenter>(env.serviceStore()));
    }
    ~ScreenTimeService() { AuthorizationCenter::setShared(nullptr); }
    ScreenTimeService(const ScreenTimeService &) = delete;
    ScreenTimeService &operator=(const ScreenTimeService &) = delete;
};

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
