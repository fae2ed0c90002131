#pragma once

#include "platform/Failure.h"

#include <QCoroTask>
#include <QString>
#include <memory>

class ServiceStore;

// The Screen Time (family controls) authorisation. Off the phone there is no usage data to guard,
// so the Linux service keeps only the user's consent, asked for through the permission prompt like
// the other permissions.

enum class FamilyControlsAuthorizationStatus { notDetermined = 0, denied = 1, approved = 2 };
QString caseName(FamilyControlsAuthorizationStatus status);

// Who is being authorised: the user for their own device. Guardian-approved child authorisation
// has no counterpart here.
enum class FamilyControlsMember { individual };

class AuthorizationCenter
{
public:
    virtual ~AuthorizationCenter() = default;

    static AuthorizationCenter &shared();
    static void setShared(std::shared_ptr<AuthorizationCenter> center);

    // As a phone answers: a state that cannot be read comes back as not determined.
    virtual FamilyControlsAuthorizationStatus authorizationStatus() = 0;
    // The same, but a state that could not be read is a failure saying why. A service that always
    // knows its state need not override it.
    virtual Result<FamilyControlsAuthorizationStatus> readAuthorizationStatus() { return authorizationStatus(); }
    // May ask the user. Succeeds once access is approved; a refusal, earlier or now, fails with a
    // description, as does a request nobody could answer.
    virtual QCoro::Task<Result<void>> requestAuthorization(FamilyControlsMember member) = 0;

    static inline const QString failureDomain = QStringLiteral("FamilyControls.FamilyControlsError");
    enum FailureCode { storeUnavailable = 1, declined = 2, nobodyToAsk = 3 };
};

// The Linux service: the decision kept in the service store, so it outlives the process and every
// later request is answered from it without asking.
class StoreAuthorizationCenter : public AuthorizationCenter
{
public:
    // Null: the process's shared store, opened at each use until that succeeds.
    explicit StoreAuthorizationCenter(std::shared_ptr<ServiceStore> store);

    FamilyControlsAuthorizationStatus authorizationStatus() override;
    Result<FamilyControlsAuthorizationStatus> readAuthorizationStatus() override;
    QCoro::Task<Result<void>> requestAuthorization(FamilyControlsMember member) override;

    static inline const QString serviceName = QStringLiteral("screenTime");

private:
    std::shared_ptr<ServiceStore> m_store;
};
