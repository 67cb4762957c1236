// Desktop entries: any file content parses or is refused.
#include "LinuxDesktopEntry.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)LinuxDesktopEntry::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
