#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// How the platform asks the user for a permission: a dialog in the main screen, a question on the
// terminal, or an answer given up front (--allow / --deny). nullopt means there was no way to ask,
// and the caller leaves the permission undecided.
class PermissionPrompter
{
public:
    virtual ~PermissionPrompter() = default;
    // `service` is the permission's short name ("notifications", "alarms", "screenTime");
    // `question` the text put to the user.
    virtual QCoro::Task<std::optional<bool>> ask(QString service, QString question) = 0;

    static PermissionPrompter &current();
    static void setCurrent(std::shared_ptr<PermissionPrompter> prompter);
};

// No way to ask: every request leaves the state as it is.
class NoPermissionPrompter : public PermissionPrompter
{
public:
    QCoro::Task<std::optional<bool>> ask(QString service, QString question) override;
};

// The answer was given before asking (--allow / --deny).
class FixedPermissionPrompter : public PermissionPrompter
{
public:
    explicit FixedPermissionPrompter(bool allow) : m_allow(allow) {}
    QCoro::Task<std::optional<bool>> ask(QString service, QString question) override;

private:
    bool m_allow;
};
