/*
 * Checks web addresses and document paths, then passes what qualifies to xdg-open as a single
 * argument. OpenLinkTarget is the entry for mixed values: it tries the address test first and
 * treats the rest as a path. Both Open functions repeat their own check, so calling them directly
 * skips nothing.
 */
#include "platform/OpenUrl.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

#include "platform/Paths.h"
#include "platform/Process.h"

namespace {

bool HasControlChars(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

bool IsWebAddress(const std::string& url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    std::string lower;
    for (unsigned char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(c));
    size_t rest;
    if (lower.rfind("http://", 0) == 0)
        rest = 7;
    else if (lower.rfind("https://", 0) == 0)
        rest = 8;
    else
        return false;
    // The host runs to the first '/', '?' or '#'; it must hold something besides a port.
    size_t end = url.find_first_of("/?#", rest);
    std::string authority = url.substr(rest, end == std::string::npos ? end : end - rest);
    size_t at = authority.rfind('@');
    std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    if (host.empty() || host[0] == ':') return false;
    return true;
}

bool OpenWebAddress(const std::string& url) {
    if (!IsWebAddress(url)) return false;
    // The desktop's handler, started with an argument list: the address is never parsed by a
    // shell.
    return StartDetached(FindProgramOnPath("xdg-open"), {url});
}

bool IsOpenableDocument(const std::string& path) {
    if (path.empty() || HasControlChars(path)) return false;
    // stat follows symbolic links, so the type and execute bits tested are those of the target.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return false;
    const std::string suffix = ".desktop";
    if (path.size() >= suffix.size()) {
        std::string tail = path.substr(path.size() - suffix.size());
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == suffix) return false;
    }
    return true;
}

bool OpenDocument(const std::string& path) {
    if (!IsOpenableDocument(path)) return false;
    // An absolute path, so the handler never reads it as an option or an address.
    std::string full = path;
    if (full[0] != '/') {
        // realpath allocates the result when given a null buffer, so it has to be freed once
        // joined.
        char* cwd = realpath(".", nullptr);
        if (!cwd) return false;
        full = PathJoin(cwd, full);
        free(cwd);
    }
    return StartDetached(FindProgramOnPath("xdg-open"), {full});
}

bool OpenLinkTarget(const std::string& value, const std::string& baseFolder) {
    if (IsWebAddress(value)) return OpenWebAddress(value);
    if (value.empty()) return false;
    const std::string path = NormalizeSlashes(value);
    // An absolute path must match in case, while a relative one is joined to baseFolder and looked
    // up ignoring case. If nothing matches, the joined path comes back as it was and OpenDocument
    // refuses it, since stat fails.
    return OpenDocument(path[0] == '/' ? path : ResolvePathNoCase(PathJoin(baseFolder, path)));
}
