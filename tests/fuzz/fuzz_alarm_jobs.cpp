// The bridge's pending list (and a single job): whatever decodes and can be written again must
// decode from its own encoding, and writing that must give the same bytes.
#include "FuzzCheck.h"

#include "bridge/BridgeCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    if (const auto jobs = BridgeCoding::decode<QList<AlarmJob>>(bytes)) {
        if (const auto encoded = BridgeCoding::encode(*jobs)) {
            const auto again = BridgeCoding::decode<QList<AlarmJob>>(*encoded);
            FUZZ_CHECK(again.has_value());
            FUZZ_CHECK(again->size() == jobs->size());
            const auto reencoded = BridgeCoding::encode(*again);
            FUZZ_CHECK(reencoded.has_value() && *reencoded == *encoded);
        }
    } else {
        FUZZ_CHECK(BridgeCoding::isCodingFailure(jobs.error()));
    }
    if (const auto job = BridgeCoding::decode<AlarmJob>(bytes)) {
        if (const auto encoded = BridgeCoding::encode(*job)) {
            const auto again = BridgeCoding::decode<AlarmJob>(*encoded);
            FUZZ_CHECK(again.has_value() && again->id == job->id && again->kind == job->kind);
        }
    }
    return 0;
}
