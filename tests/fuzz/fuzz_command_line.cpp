// The arguments of the verbs the alarm and notification services run, split at NUL bytes as the
// kernel hands argv over. An accepted set has exactly the expected options, and the same options
// written as "--name=value" read back the same.
#include "FuzzCheck.h"

#include "cli/CommandArguments.h"

namespace {
QStringList arguments(const QByteArray &bytes)
{
    QStringList args;
    for (const QByteArray &part : bytes.split('\0'))
        args.append(QString::fromUtf8(part));
    return args;
}

void checkOptions(const QStringList &args, const QStringList &names)
{
    const auto values = CommandArguments::options(args, names);
    if (!values)
        return;
    FUZZ_CHECK(values->size() == names.size());
    QStringList rewritten;
    for (const QString &name : names) {
        FUZZ_CHECK(values->contains(name));
        rewritten.append(name + u'=' + values->value(name));
    }
    FUZZ_CHECK(CommandArguments::options(rewritten, names) == values);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList args = arguments(fuzzBytes(data, size));
    checkOptions(args, {QStringLiteral("--alarm-id")});
    checkOptions(args.mid(1), {QStringLiteral("--alarm-id")}); // after the intent's name
    checkOptions(args, {QStringLiteral("--action"), QStringLiteral("--user-info")});
    if (const auto response = CommandArguments::notificationResponse(args))
        FUZZ_CHECK(CommandArguments::options(args, {QStringLiteral("--action"), QStringLiteral("--user-info")})
                       ->value(QStringLiteral("--action"))
                   == response->actionIdentifier);
    return 0;
}
