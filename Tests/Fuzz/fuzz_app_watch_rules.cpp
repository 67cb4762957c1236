// The stored rule list: any byte value of "appWatchRules" reads as a list or as an error, and a list that was read
// is stored again as the same list.
#include "AppWatchRules.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray stored(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result<QList<AppWatchRule>> rules = decodeAppWatchRules(stored);
    if (!rules)
        return 0;
    const std::optional<QByteArray> again = encodeAppWatchRules(rules.value());
    if (!again)
        return 0;
    const Result<QList<AppWatchRule>> reread = decodeAppWatchRules(*again);
    if (!reread || reread.value() != rules.value())
        std::abort();
    return 0;
}
