#include "LinuxModule.h"

#include <QString>

#include <dlfcn.h>
#include <string>

void* linuxModuleEntry(const char* fileName, const char* entry) {
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<const void*>(&linuxModuleEntry), &self) || !self.dli_fname)
        return nullptr;
    std::string path = self.dli_fname;
    const std::string::size_type slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + fileName;
    // Local: the module's symbols never stand in for anyone else's. Functions are bound on first call.
    void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    return module ? ::dlsym(module, entry) : nullptr;
}

bool linuxWaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}
