// The widget's stored snapshot, as written by the app and read by the widget: whatever decodes
// must be written again and read back as the same snapshot.
#include "FuzzCheck.h"

#include "shared/CurrentTaskSnapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto snapshot = CurrentTaskSnapshot::decode(fuzzBytes(data, size));
    if (!snapshot)
        return 0;
    const QByteArray encoded = snapshot->encode();
    if (encoded.isEmpty())
        return 0; // a date that has no stored form
    const auto again = CurrentTaskSnapshot::decode(encoded);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->encode() == encoded);
    return 0;
}
