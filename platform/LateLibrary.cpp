/*
 * Keeps one map from library name to loaded handle behind a mutex that stays held across dlopen,
 * so threads asking for the same name at once load it only once; Symbol then looks names up in the
 * stored handle.
 */
#include "platform/LateLibrary.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/Log.h"

LateLibrary* LateLibrary::Get(const std::string& soname) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<LateLibrary>> loaded;
    std::lock_guard lock(mutex);
    auto it = loaded.find(soname);
    if (it == loaded.end()) {
        // Kept for the process's life: the library's functions may be in use on any thread.
        void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            TALQ_LOG(LogCat::Files, "cannot load " << soname << ": " << (why ? why : "?"));
        }
        // A failed load is stored as a null entry, so later calls neither retry nor log again.
        it = loaded.emplace(soname, handle ? std::unique_ptr<LateLibrary>(new LateLibrary(handle))
                                           : nullptr)
                 .first;
    }
    return it->second.get();
}

void* LateLibrary::Symbol(const char* name) const {
    void* fn = ::dlsym(m_handle, name);
    if (!fn) TALQ_LOG(LogCat::Files, "missing function " << name);
    return fn;
}
