// The bridge's answer to a registration: decoding never fails silently, and what decodes survives
// its own encoding unchanged.
#include "FuzzCheck.h"

#include "bridge/BridgeCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto response = BridgeCoding::decode<DeviceRegistrationResponse>(fuzzBytes(data, size));
    if (!response) {
        FUZZ_CHECK(BridgeCoding::isCodingFailure(response.error()));
        FUZZ_CHECK(!response.error().description.isEmpty());
        return 0;
    }
    const auto encoded = BridgeCoding::encode(*response);
    FUZZ_CHECK(encoded.has_value());
    const auto again = BridgeCoding::decode<DeviceRegistrationResponse>(*encoded);
    FUZZ_CHECK(again.has_value() && *again == *response);
    return 0;
}
