#include "app/CommandVerbs.h"

// Not yet built: perform-intent and notification-response.
QCoro::Task<int> CommandVerbs::performIntent(CommandLine::Context &context)
{
    co_return usageError(context, QStringLiteral("'perform-intent' is not available yet"));
}

QCoro::Task<int> CommandVerbs::notificationResponse(CommandLine::Context &context)
{
    co_return usageError(context, QStringLiteral("'notification-response' is not available yet"));
}
