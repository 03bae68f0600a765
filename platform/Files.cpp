/*
 * Reads whole files and saves them so that the target name holds either the old or the new
 * content, never a half-written mix. A save goes to a temporary file beside the target, which is
 * then renamed over it; the sweep functions recognise such files by name and remove those an
 * interrupted save left. WriteFileIfChanged goes through the same path once it finds a difference.
 * The test hook and the unwritten folder are shared under one mutex, while the last error is kept
 * per thread.
 */
#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>

#include "platform/Log.h"

namespace {
std::mutex g_hookMutex;
// One per thread, so a save on another thread cannot replace the error before the caller asks for
// it.
thread_local int t_lastWriteError = 0;
std::function<bool(const std::string&)> g_hook;
std::string g_unwritten;  // under g_hookMutex

// True when path lies in the folder that is not written.
bool IsUnwritten(const std::string& path) {
    std::string folder;
    {
        // Only the copy is made under the lock; the path work below runs without it.
        std::lock_guard lock(g_hookMutex);
        folder = g_unwritten;
    }
    if (folder.empty()) return false;
    std::error_code ec;
    // Dots are folded before comparing, so /a/b/../c/x is judged as /a/c/x. Links are not
    // resolved.
    const std::filesystem::path p = std::filesystem::absolute(path, ec).lexically_normal();
    const std::filesystem::path f = std::filesystem::path(folder).lexically_normal();
    if (ec) return false;
    auto fi = f.begin(), pi = p.begin();
    // Comparing whole components keeps /data/un from covering /data/unit/x. A trailing slash on
    // the folder yields an empty last component, which ends the loop as a match.
    for (; fi != f.end() && !fi->empty(); ++fi, ++pi)
        if (pi == p.end() || *fi != *pi) return false;
    return true;
}

// The temporary file of WriteFileAtomic: the target's name, this, and mkstemp's six letters.
constexpr std::string_view kTempInfix = ".tmp.";
constexpr std::size_t kTempLetters = 6;

bool RemoveIfLeftover(const std::filesystem::directory_entry& entry) {
    std::error_code ec;
    // is_regular_file follows links, so a link to a regular file needs the second test to be left
    // alone.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) return false;
    if (!IsAtomicWriteTemp(entry.path().filename().string())) return false;
    return std::filesystem::remove(entry.path(), ec);
}
}  // namespace

bool IsAtomicWriteTemp(const std::string& fileName) {
    const std::size_t tail = kTempInfix.size() + kTempLetters;
    // The tail is 5 + 6 = 11 characters, so "a.tmp.Ab12Cd" with 12 qualifies and ".tmp.Ab12Cd"
    // does not.
    if (fileName.size() <= tail) return false;  // a target name of at least one character
    const std::size_t at = fileName.size() - tail;
    if (fileName.compare(at, kTempInfix.size(), kTempInfix) != 0) return false;
    for (std::size_t i = at + kTempInfix.size(); i < fileName.size(); ++i) {
        const char c = fileName[i];
        const bool letter =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter) return false;
    }
    return true;
}

// Files are judged by name and type alone, so a save still in progress looks like a leftover; call
// this while nothing below the folder is being saved.
int RemoveAtomicWriteTemps(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The folder itself may be a link (a home whose data lives on another disk): the folder it
    // leads to is swept. Links below it are neither followed nor removed.
    if (!fs::is_directory(fs::status(folder, ec))) return 0;
    int removed = 0;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        removed += RemoveIfLeftover(*it) ? 1 : 0;
    return removed;
}

int RemoveAtomicWriteTempsOf(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const std::string prefix = target.filename().string() + std::string(kTempInfix);
    if (target.filename().empty()) return 0;
    std::error_code ec;
    int removed = 0;
    fs::directory_iterator it(target.parent_path(), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Length and prefix together pin the name to this target: a sweep for "a" leaves
        // "a.b.tmp.Ab12Cd" in place.
        if (name.size() == prefix.size() + kTempLetters &&
            name.compare(0, prefix.size(), prefix) == 0)
            removed += RemoveIfLeftover(*it) ? 1 : 0;
    }
    return removed;
}

void SetUnwrittenFolder(const std::string& folder) {
    std::lock_guard lock(g_hookMutex);
    g_unwritten = folder;
}

void SetAtomicWriteHookForTests(std::function<bool(const std::string&)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
    // Plain reads: a folder in place of the file or a read error is a failed read, where a
    // stream would throw or end early without saying why.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    struct stat st {};
    // The size only reserves memory. The loop reads until the end, so a file that grows or reports
    // size 0 is still read whole.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
    // The error of the step that failed; later clean-up calls must not change it.
    int error = 0;
    auto failed = [&error] {
        // The first failure wins, and an errno of 0 is recorded as EIO so that a failed step is
        // never taken for success.
        if (error == 0) error = errno != 0 ? errno : EIO;
    };
    if (path.empty()) {
        // No file at all (a folder the user has none of): nothing to write beside.
        t_lastWriteError = ENOENT;
        TALQ_LOG(LogCat::Files, "cannot save a file without a name");
        return false;
    }
    if (IsUnwritten(path)) {
        // Callers see a successful save although nothing reaches the disk.
        t_lastWriteError = 0;
        TALQ_LOG(LogCat::Files, "not kept: " << path << " (no folder of the user's)");
        return true;
    }
    // The temporary file shares the target's folder, and so normally its file system, because
    // rename cannot move a file to another one.
    std::string tmpl = path + std::string(kTempInfix) + std::string(kTempLetters, 'X');
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        failed();
    } else {
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failed();
                break;
            }
            // write may take only part of the data; the rest goes out in the next round.
            p += n;
            left -= static_cast<size_t>(n);
        }
        // The data is flushed before the rename, so the target name does not come to point at
        // content still missing from the disk. mkstemp creates the file for its owner alone, hence
        // the wider mode set before it becomes visible.
        if (error == 0 && ::fsync(fd) != 0) failed();
        ::fchmod(fd, 0644);
        // close can still report a write error, so it is checked before the rename.
        if (::close(fd) != 0) failed();
        bool abandoned = false;
        if (error == 0) {
            std::function<bool(const std::string&)> hook;
            {
                std::lock_guard lock(g_hookMutex);
                // The hook is copied and then called without the lock, so it may itself install
                // another hook.
                hook = g_hook;
            }
            // Cleared so that a refusing hook can choose the reported error through errno; if it
            // sets none, EIO is used.
            errno = 0;
            if (hook && !hook(tmpl)) {
                failed();  // simulated crash: the temporary file stays
                abandoned = true;
            }
        }
        if (error == 0 && std::rename(tmpl.c_str(), path.c_str()) != 0) failed();
        if (error != 0 && !abandoned) ::unlink(tmpl.c_str());
    }
    t_lastWriteError = error;
    if (error == 0) {
        TALQ_LOG(LogCat::Files, "saved " << path << " (" << bytes.size() << " bytes)");
    } else {
        TALQ_LOG(LogCat::Files, "cannot save " << path << ": " << std::error_code(error, std::generic_category()).message());
    }
    return error == 0;
}

bool WriteFileIfChanged(const std::string& path, const std::string& bytes) {
    struct stat st {};
    // Comparing sizes first saves reading a file that must differ. If the file is missing, of
    // another type or unreadable, the full save below decides the outcome.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) == bytes.size()) {
        const std::optional<std::string> held = ReadFileBytes(path);
        if (held && *held == bytes) {
            t_lastWriteError = 0;
            TALQ_LOG(LogCat::Files, "unchanged " << path << ", not saved again");
            return true;
        }
    }
    return WriteFileAtomic(path, bytes);
}

int LastWriteError() {
    return t_lastWriteError;
}
