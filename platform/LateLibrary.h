#pragma once
// A shared library loaded the first time it is needed instead of with the program: the zip and
// crypto libraries serve a stale device catalogue and the Bluetooth LE name list, which most
// starts never touch, and cost every start their loading and relocated pages.
//
// LateLibrary::Get(soname) loads the library once per process (later calls, from any thread,
// get the same result) and null when it cannot be loaded, which is logged once. Bind fills a
// function pointer from the library by name; false when the library or the name is missing.
#include <string>

class LateLibrary {
public:
    static LateLibrary* Get(const std::string& soname);

    template <typename Fn>
    bool Bind(Fn& fn, const char* name) const {
        fn = reinterpret_cast<Fn>(Symbol(name));
        return fn != nullptr;
    }

private:
    explicit LateLibrary(void* handle) : m_handle(handle) {}
    void* Symbol(const char* name) const;
    void* m_handle;
};
