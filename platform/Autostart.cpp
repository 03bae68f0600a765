/*
 * Builds, writes, removes and reads back the desktop entry that starts the program at login.
 * Writing, deleting and querying all get their path from AutostartEntryPath, so they agree on the
 * file, and an unusable name stops each of them before it touches the disk. The text is assembled
 * here and handed to WriteFileAtomic; the query parses whatever entry it finds, including one
 * edited by another program.
 */
#include "platform/Autostart.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/Files.h"

namespace talq {

namespace {

bool HasControlChars(const std::string& s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// A carriage return counts as blank, so lines ending in CR LF compare like plain ones once getline
// has taken the line feed.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string AutostartFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/autostart";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/autostart";
    return {};
}

std::string AutostartEntryPath(const std::string& softName) {
    // The name becomes a file name: nothing that could leave the folder or hide the entry.
    if (softName.empty() || softName == "." || softName == ".." ||
        softName.find('/') != std::string::npos || HasControlChars(softName)) {
        return {};
    }
    std::string folder = AutostartFolder();
    if (folder.empty()) return {};
    return folder + "/" + softName + ".desktop";
}

std::optional<std::string> AutostartExecLine(const std::string& exePath, bool silent) {
    if (exePath.empty() || HasControlChars(exePath)) return std::nullopt;
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; the value's own escape
    // rule then doubles every backslash; '%' would start a field code.
    std::string out = "\"";
    for (char c : exePath) {
        switch (c) {
            case '"':
            case '`':
            case '$':
                // Two backslashes go before the character: /opt/a$b comes out as "/opt/a\\$b".
                // Undoing the value's escapes leaves \$, and undoing the quoting leaves $. A
                // backslash in the path needs four for the same reason.
                out += "\\\\";
                out += c;
                break;
            case '\\':
                out += "\\\\\\\\";
                break;
            case '%':
                out += "%%";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    if (silent) out += " -silent";
    return out;
}

bool WriteAutostart(const std::string& softName, const std::string& exePath, bool silent) {
    std::string path = AutostartEntryPath(softName);
    std::optional<std::string> exec = AutostartExecLine(exePath, silent);
    // Both parts are checked before the folder is created, so a refused name or path leaves
    // nothing behind.
    if (path.empty() || !exec) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) return false;
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" +
        softName +
        "\n"
        "Exec=" +
        *exec +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    return WriteFileAtomic(path, text);
}

bool DeleteAutostart(const std::string& softName) {
    std::string path = AutostartEntryPath(softName);
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // symlink_status looks at the entry itself, so a link whose target is missing still counts as
    // present. The error of remove is tested first, because the status call reuses ec and reports
    // a missing file there.
    return !ec && !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool QueryAutostart(const std::string& softName, std::string* exec) {
    std::string path = AutostartEntryPath(softName);
    if (path.empty()) return false;
    std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) return false;
    std::istringstream in(*bytes);
    std::string line;
    bool inEntry = false, enabled = true, hasExec = false;
    std::string execValue;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Keys count only inside this group; an Exec line under another heading is skipped.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        // Only the first '=' splits the line, so a value may contain more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (key == "Exec") {
            execValue = value;
            hasExec = true;
        } else if (key == "Hidden" && value == "true") {
            // Nothing sets this back to true, so one disabling line is enough wherever it stands
            // in the group.
            enabled = false;
        } else if (key == "X-GNOME-Autostart-enabled" && value == "false") {
            enabled = false;
        }
    }
    // A disabled entry still hands out its Exec value; when the file cannot be read, exec is left
    // untouched.
    if (exec) *exec = execValue;
    return hasExec && enabled;
}

}  // namespace talq
