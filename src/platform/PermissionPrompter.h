#pragma once

#include "platform/Failure.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// How the platform asks the user for a permission: a dialog in the main screen, a question on the
// terminal, or an answer given up front (--allow / --deny). nullopt means there was no way to ask,
// and the caller leaves the permission undecided.
class ServiceStore;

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

// A permission as the services keep it in their store. The values match the platform's own state
// enumerations (not determined 0, denied 1, granted 2).
enum class PermissionDecision { undecided = 0, denied = 1, granted = 2 };

// As a phone does: a decision made before is answered again without asking; otherwise the user is
// asked and the answer stored. `undecided` means nobody could be asked, and nothing was stored.
QCoro::Task<Result<PermissionDecision>> decideOnce(ServiceStore &store, QString service, QString question);
// The stored decision, `undecided` when there is none. A store that could not be opened or read is
// a failure: a state nobody could read must not pass for one the user has not decided yet.
Result<PermissionDecision> storedDecision(const Result<std::shared_ptr<ServiceStore>> &store, const QString &service);
// The same, as the service's own state enumeration.
template <typename State>
Result<State> storedState(const Result<std::shared_ptr<ServiceStore>> &store, const QString &service)
{
    const Result<PermissionDecision> decision = storedDecision(store, service);
    if (!decision)
        return fail(decision.error());
    return static_cast<State>(*decision);
}
