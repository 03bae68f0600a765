#pragma once
// A shared library loaded the first time it is needed instead of with the program: the zip and
// crypto libraries serve a stale device catalogue and the Bluetooth LE name list, which most
// starts never touch, and cost every start their loading and relocated pages.
//
// LateLibrary::Get(soname) loads the library once per process (later calls, from any thread,
// get the same result) and null when it cannot be loaded, which is logged once. Bind fills a
// function pointer from the library by name; false when the name is missing. Table binds a
// whole struct of them once.
#include <optional>
#include <string>

class LateLibrary {
public:
    static LateLibrary* Get(const std::string& soname);

    template <typename Fn>
    bool Bind(Fn& fn, const char* name) const {
        fn = reinterpret_cast<Fn>(Symbol(name));
        return fn != nullptr;
    }

    // A table of functions of one library, bound once per process by bind (which returns false
    // when a function is missing): null when the library or a function is missing. Calls is a
    // plain struct of function pointers; each Calls type has one table.
    template <typename Calls>
    static const Calls* Table(const char* soname, bool (*bind)(const LateLibrary&, Calls&)) {
        static const std::optional<Calls> calls = [&]() -> std::optional<Calls> {
            const LateLibrary* lib = Get(soname);
            Calls c{};
            if (!lib || !bind(*lib, c)) return std::nullopt;
            return c;
        }();
        return calls ? &*calls : nullptr;
    }

private:
    explicit LateLibrary(void* handle) : m_handle(handle) {}
    void* Symbol(const char* name) const;
    void* m_handle;
};
