/*
 * Keeps one process-wide HID backend and forwards the free functions to it. Each call fetches the
 * current backend under the mutex but runs the backend's method after releasing it, so a slow read
 * does not hold up other callers. The shared pointer fetched for the call keeps that backend alive
 * until the call returns.
 */
#include "platform/Hid.h"

#include <mutex>

namespace {
std::mutex g_backendMutex;
std::shared_ptr<HidBackend> g_backend;

std::shared_ptr<HidBackend> Current() {
    std::lock_guard<std::mutex> lock(g_backendMutex);
    // Created on first use, and again after SetHidBackend stored null.
    if (!g_backend) g_backend = MakeHidrawBackend();
    return g_backend;
}
}  // namespace

HidBackend& GetHidBackend() {
    // The reference owns nothing: it is valid only while this backend stays installed or someone
    // else holds it.
    return *Current();
}

std::shared_ptr<HidBackend> GetHidBackendShared() {
    return Current();
}

void SetHidBackend(std::shared_ptr<HidBackend> backend) {
    std::lock_guard<std::mutex> lock(g_backendMutex);
    g_backend = std::move(backend);
}

std::vector<HidCollectionInfo> HidEnumerate() {
    return Current()->Enumerate();
}

HidHandle HidOpen(const std::string& path, HidAccess access) {
    return Current()->Open(path, access);
}

HidHandle HidTryOpen(const std::string& path, HidAccess access, HidOpenError& error) {
    return Current()->TryOpen(path, access, error);
}

bool HidSetFeature(HidHandle handle, const std::uint8_t* report, std::size_t length) {
    // The two "no handle" values are answered here and never reach a backend.
    if (!IsHidHandleOpen(handle)) return false;
    return Current()->SetFeature(handle, report, length);
}

bool HidGetFeature(HidHandle handle, std::uint8_t* report, std::size_t length) {
    if (!IsHidHandleOpen(handle)) return false;
    return Current()->GetFeature(handle, report, length);
}

int HidRead(HidHandle handle, std::uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    if (!IsHidHandleOpen(handle)) return -1;
    return Current()->Read(handle, buffer, capacity, timeoutMs);
}

void HidClose(HidHandle handle) {
    if (IsHidHandleOpen(handle)) Current()->Close(handle);
}

int HidBatteryLevel(const std::string& path) {
    return Current()->BatteryLevel(path);
}
