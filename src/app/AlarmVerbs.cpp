/*
 * Each of these four verbs reports a usage error naming itself as not available yet and does
 * nothing else.
 */
#include "app/CommandVerbs.h"

// Not yet built: poll, test-alarm, sound and widget.
QCoro::Task<int> CommandVerbs::poll(CommandLine::Context &context)
{
    co_return usageError(context, QStringLiteral("'poll' is not available yet"));
}

QCoro::Task<int> CommandVerbs::testAlarm(CommandLine::Context &context)
{
    co_return usageError(context, QStringLiteral("'test-alarm' is not available yet"));
}

QCoro::Task<int> CommandVerbs::sound(CommandLine::Context &context)
{
    co_return usageError(context, QStringLiteral("'sound' is not available yet"));
}

QCoro::Task<int> CommandVerbs::widget(CommandLine::Context &context)
{
    co_return usageError(context, QStringLiteral("'widget' is not available yet"));
}
