#include "platform/OpenUrl.h"

#include <cctype>

#include "platform/Process.h"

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
