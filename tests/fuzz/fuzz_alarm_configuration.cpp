// A system alarm as the alarm service keeps it in its store: whatever the stored text holds, reading
// it gives a configuration that is stored and read back unchanged, whose text written directly is
// the document writer's, and the app's metadata inside it reads back the same once written.
#include "FuzzCheck.h"

#include "delivery/VorlaneAlarmMetadata.h"
#include "platform/AlarmManager.h"
#include "platform/CompactJson.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzzBytes(data, size));
    if (!document.isObject())
        return 0;
    const AlarmConfiguration configuration = AlarmConfiguration::fromJson(document.object());
    const QJsonObject stored = configuration.toJson();
    FUZZ_CHECK(AlarmConfiguration::fromJson(stored) == configuration);
    // The text written directly is the document writer's, byte for byte.
    FUZZ_CHECK(configuration.encode() == QJsonDocument(stored).toJson(QJsonDocument::Compact));
    FUZZ_CHECK(CompactJson::encode(document.object()) == document.toJson(QJsonDocument::Compact));
    if (const auto metadata = VorlaneAlarmMetadata::fromJson(configuration.attributes.metadata)) {
        const auto again = VorlaneAlarmMetadata::fromJson(metadata->toJson());
        FUZZ_CHECK(again.has_value() && *again == *metadata);
    }
    return 0;
}
