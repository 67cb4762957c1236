// The custom-duration entry: any text gives nothing or a positive whole number of seconds.
#include "CustomDuration.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<qint64> seconds =
        customDurationSeconds(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (seconds && *seconds <= 0)
        std::abort();
    return 0;
}
