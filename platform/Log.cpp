/*
 * Decides which log categories are on and writes their lines to standard error. The set is one
 * atomic bit mask that starts as a marker bit; the first LogOn sees the marker and has
 * ReadLogEnvironment replace it with the parsed TALQ_LOG value. LogWrite doesn't consult the mask,
 * so the test belongs to the caller, as the TALQ_LOG macro does it.
 */
#include "platform/Log.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

constexpr std::string_view kNames[] = {"device", "apply",  "files", "ui",
                                       "update", "macro", "ble",   "bletext"};
static_assert(std::size(kNames) == static_cast<unsigned>(LogCat::Count));

constexpr unsigned Bit(LogCat cat) { return 1u << static_cast<unsigned>(cat); }
// With eight categories this is 255 with bit 7 cleared, 127.
constexpr unsigned kAll = ((1u << static_cast<unsigned>(LogCat::Count)) - 1) & ~Bit(LogCat::BleText);
// Set until TALQ_LOG has been read.
constexpr unsigned kUnread = 1u << 31;

std::atomic<unsigned> g_on{kUnread};
std::mutex g_writeMutex;

// Only a is folded to lower case, so b must already be lower case, as the entries of kNames are.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

}  // namespace

std::string_view LogCatName(LogCat cat) {
    const auto i = static_cast<unsigned>(cat);
    return i < std::size(kNames) ? kNames[i] : std::string_view("?");
}

unsigned ParseLogCategories(std::string_view spec) {
    unsigned set = 0;
    std::size_t pos = 0;
    while (pos < spec.size()) {
        std::size_t end = spec.find_first_of(", \t", pos);
        if (end == std::string_view::npos) end = spec.size();
        const std::string_view name = spec.substr(pos, end - pos);
        // Steps past the separator; after the last name this exceeds the size and ends the loop.
        // Two separators in a row, as in "device, ui", give an empty name, which is skipped.
        pos = end + 1;
        if (name.empty()) continue;
        if (SameName(name, "all")) {
            set |= kAll;
            continue;
        }
        for (unsigned i = 0; i < std::size(kNames); ++i)
            if (SameName(name, kNames[i])) set |= 1u << i;
    }
    return set;
}

unsigned ReadLogEnvironment() {
    const char* v = std::getenv("TALQ_LOG");
    const unsigned set = v ? ParseLogCategories(v) : 0;
    g_on.store(set, std::memory_order_relaxed);
    return set;
}

bool LogOn(LogCat cat) {
    unsigned set = g_on.load(std::memory_order_relaxed);
    // Threads racing here may each parse the variable, which is harmless because each stores a
    // complete set.
    if (set & kUnread) set = ReadLogEnvironment();
    return (set & Bit(cat)) != 0;
}

void LogWrite(LogCat cat, std::string_view text) {
    std::string line = "talq ";
    line += LogCatName(cat);
    line += ": ";
    line += text;
    if (line.back() != '\n') line += '\n';
    std::lock_guard<std::mutex> lock(g_writeMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
