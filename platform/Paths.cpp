/*
 * Builds and resolves file paths with forward slashes, finds the program's and the user's folders,
 * and tests whether a folder can be written. Backslashes are turned into slashes before paths are
 * joined or searched, so the other functions only split at '/'. Filesystem errors are reported
 * through return values, using error codes instead of exceptions.
 */
#include "Paths.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Falls back to "." when the link can't be read, which makes SetCurrentToExecutableFolder stay in
// the current folder.
std::string ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

bool SetCurrentToExecutableFolder() { return ::chdir(ExecutableFolder().c_str()) == 0; }

std::string NormalizeSlashes(std::string path) {
    for (auto& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Leaves one slash at the seam: "skins//" and "/a.png" give "skins/a.png". A leading slash in b
// therefore doesn't make the result absolute, unless a is empty and b is returned alone.
std::string PathJoin(const std::string& a, const std::string& b) {
    std::string x = NormalizeSlashes(a), y = NormalizeSlashes(b);
    if (x.empty()) return y;
    if (y.empty()) return x;
    while (x.size() > 1 && x.back() == '/') x.pop_back();
    size_t i = 0;
    while (i < y.size() && y[i] == '/') ++i;
    return x + "/" + y.substr(i);
}

// Rebuilds the path part by part in cur, using the names found on disk. For "/Data/a.txt" where
// only "/data/A.txt" exists, cur goes from "/" to "/data" to "/data/A.txt".
std::optional<std::string> FindPathNoCase(const std::string& path) {
    std::string p = NormalizeSlashes(path);
    std::error_code ec;
    if (fs::exists(p, ec)) return p;
    std::string cur;
    size_t pos = 0;
    if (!p.empty() && p[0] == '/') { cur = "/"; pos = 1; }
    while (pos <= p.size()) {
        size_t next = p.find('/', pos);
        std::string part = p.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        // One past the size ends the loop after the last part. A trailing slash instead leaves pos
        // equal to the size, where substr still works and gives an empty part.
        pos = next == std::string::npos ? p.size() + 1 : next + 1;
        if (part.empty()) continue;
        std::string base = cur.empty() ? "." : cur;
        std::string candidate = cur.empty() ? part : (cur == "/" ? "/" + part : cur + "/" + part);
        // An exact match wins, so a folder is scanned only for a part whose spelling differs.
        if (part == "." || part == ".." || fs::exists(candidate, ec)) {
            cur = candidate;
            continue;
        }
        bool found = false;
        // Among names that differ only in case, the first one listed is taken, and that order is
        // unspecified. A folder that can't be read sets ec and counts as no match.
        for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (strcasecmp(name.c_str(), part.c_str()) == 0) {
                cur = cur.empty() ? name : (cur == "/" ? "/" + name : cur + "/" + name);
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return cur;
}

std::string ResolvePathNoCase(const std::string& path) {
    auto found = FindPathNoCase(path);
    return found ? *found : NormalizeSlashes(path);
}

namespace {

// $variable/talq when the variable holds an absolute path, else $HOME/<fallback>/talq when
// HOME does; else none. A session without HOME (a service, a stripped environment) has no
// folder of the user's: its changes are not kept rather than put in a folder of a guess.
std::string XdgFolder(const char* variable, const char* fallback) {
    const char* set = std::getenv(variable);
    if (set && set[0] == '/') return PathJoin(set, "talq");
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return PathJoin(home, std::string(fallback) + "/talq");
    return {};
}

}  // namespace

// These three may be empty, so test before joining: PathJoin with an empty first part returns the
// second alone, relative to the current folder.
std::string UserCacheFolder() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }
std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string UserDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

bool IsFolderWritable(const std::string& folder) {
    // Creating a real file also catches a read-only mount, which permission bits wouldn't show.
    // mkstemp writes the chosen name over the X's in probe, and unlink needs that name.
    std::string probe = PathJoin(folder, ".talq-write-XXXXXX");
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}
