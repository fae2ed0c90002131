#include "app/CommandVerbs.h"

// Not yet built: register, permission, server and token.
QCoro::Task<int> CommandVerbs::registerDevice(CommandLine::Context &context)
{
    co_return usageError(context, QStringLiteral("'register' is not available yet"));
}

QCoro::Task<int> CommandVerbs::permission(CommandLine::Context &context)
{
    co_return usageError(context, QStringLiteral("'permission' is not available yet"));
}

QCoro::Task<int> CommandVerbs::server(CommandLine::Context &context)
{
    co_return usageError(context, QStringLiteral("'server' is not available yet"));
}

QCoro::Task<int> CommandVerbs::token(CommandLine::Context &context)
{
    co_return usageError(context, QStringLiteral("'token' is not available yet"));
}
