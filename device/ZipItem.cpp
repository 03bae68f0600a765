/*
 * Lists, reads and extracts the items of an archive through libzip, which is bound at run time.
 * OpenZip hands out a handle and enters it in a shared set; the calls that take a handle look it
 * up there first and leave their result in one process-wide value. GetZipItem builds an item's
 * entry, which ReadZipItem and UnzipItem fetch before they stream the bytes through InflateItem,
 * one into a string, the other into a temporary file that is renamed into place. CloseZip takes
 * the handle out of the set and frees it.
 */
#include "device/ZipItem.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "platform/LateLibrary.h"

namespace fs = std::filesystem;

struct ZipHandle {
    zip_t* za = nullptr;
    std::string base;
    // -2 is neither a valid index nor the -1 that asks for the count, so an empty cache matches no
    // request.
    int cachedIndex = -2;
    ZIPENTRY cached;
};

namespace {

// libzip, loaded the first time an archive is opened (see platform/LateLibrary.h).
struct ZipCalls {
    decltype(&::zip_open) open = nullptr;
    decltype(&::zip_set_default_password) set_default_password = nullptr;
    decltype(&::zip_get_num_entries) get_num_entries = nullptr;
    decltype(&::zip_stat_init) stat_init = nullptr;
    decltype(&::zip_stat_index) stat_index = nullptr;
    decltype(&::zip_file_extra_field_get_by_id) file_extra_field_get_by_id = nullptr;
    decltype(&::zip_file_get_external_attributes) file_get_external_attributes = nullptr;
    decltype(&::zip_fopen_index) fopen_index = nullptr;
    decltype(&::zip_error_code_zip) error_code_zip = nullptr;
    decltype(&::zip_get_error) get_error = nullptr;
    decltype(&::zip_fclose) fclose = nullptr;
    decltype(&::zip_fread) fread = nullptr;
    decltype(&::zip_file_get_error) file_get_error = nullptr;
    decltype(&::zip_discard) discard = nullptr;
};

// OpenZip tests the result for null. The other functions dereference it untested, because a live
// handle exists only after that test has passed.
const ZipCalls* LoadZipCalls() {
    return LateLibrary::Table<ZipCalls>(TALQ_LIBZIP_SONAME, [](const LateLibrary& lib, ZipCalls& c) {
        return lib.Bind(c.open, "zip_open") &&
               lib.Bind(c.set_default_password, "zip_set_default_password") &&
               lib.Bind(c.get_num_entries, "zip_get_num_entries") &&
               lib.Bind(c.stat_init, "zip_stat_init") &&
               lib.Bind(c.stat_index, "zip_stat_index") &&
               lib.Bind(c.file_extra_field_get_by_id, "zip_file_extra_field_get_by_id") &&
               lib.Bind(c.file_get_external_attributes, "zip_file_get_external_attributes") &&
               lib.Bind(c.fopen_index, "zip_fopen_index") &&
               lib.Bind(c.error_code_zip, "zip_error_code_zip") &&
               lib.Bind(c.get_error, "zip_get_error") &&
               lib.Bind(c.fclose, "zip_fclose") &&
               lib.Bind(c.fread, "zip_fread") &&
               lib.Bind(c.file_get_error, "zip_file_get_error") &&
               lib.Bind(c.discard, "zip_discard");
    });
}

std::atomic<int> g_lastResult{ZR_OK};
// Guards the set alone, not what the handles point to: a handle must not be closed in one thread
// while another still uses it.
std::mutex g_handlesMutex;
std::set<ZipHandle*> g_handles;

// Stores and returns the result in one step. When one public call uses another, the outer one
// finishes last and its result stays.
int Finish(int result) {
    g_lastResult = result;
    return result;
}

// Null is a bad argument; anything not handed out by OpenZip (or already closed) is not an
// unzip handle. The set is consulted rather than the pointee, so a stale handle is never read.
int CheckHandle(HZIP hz) {
    if (!hz) return ZR_ARGS;
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    return g_handles.count(hz) ? ZR_OK : ZR_NOTUNZIP;
}

int FromZipError(int ze) {
    switch (ze) {
        case ZIP_ER_OK:
            return ZR_OK;
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return ZR_PASSWORD;
        case ZIP_ER_NOENT:
        case ZIP_ER_OPEN:
            return ZR_NOFILE;
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
            return ZR_READ;
        case ZIP_ER_WRITE:
            return ZR_WRITE;
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
            return ZR_FLATE;
        case ZIP_ER_INVAL:
            return ZR_ARGS;
        default:
            return ZR_CORRUPT;  // CRC, inconsistent headers, not a zip, unsupported method
    }
}

// A time from the item's "UT" extra field (Unix seconds, little-endian).
std::time_t ReadLe32(const zip_uint8_t* p) {
    // The top byte is widened as unsigned before the shift, and the sum then passes through a
    // signed 32-bit type, so times before 1970 come out negative: 10 27 00 00 gives 10000, 00 00
    // 00 80 gives -2147483648.
    return static_cast<std::time_t>(static_cast<zip_int32_t>(
        p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<zip_uint32_t>(p[3]) << 24)));
}

void ApplyExtendedTimes(zip_t* za, zip_uint64_t idx, ZIPENTRY& e) {
    const ZipCalls& api = *LoadZipCalls();
    // The local header's copy is tried first since it can hold all three times; the first copy
    // found ends the search.
    for (zip_flags_t where : {ZIP_FL_LOCAL, ZIP_FL_CENTRAL}) {
        zip_uint16_t len = 0;
        const zip_uint8_t* d = api.file_extra_field_get_by_id(za, idx, 0x5455, 0, &len, where);
        if (!d || len < 1) continue;
        const zip_uint8_t flags = d[0];
        size_t pos = 1;
        std::time_t* slots[3] = {&e.mtime, &e.atime, &e.ctime};
        for (int bit = 0; bit < 3; ++bit) {
            // An absent time takes up no bytes, so pos moves only past those present: flags 5 puts
            // mtime at bytes 1 to 4 and ctime at 5 to 8, and atime keeps its earlier value.
            if (!(flags & (1 << bit))) continue;
            if (pos + 4 > len) break;  // the central copy carries only the first time
            *slots[bit] = ReadLe32(d + pos);
            pos += 4;
        }
        return;
    }
}

DWORD AttributesOf(zip_t* za, zip_uint64_t idx, const char* rawName) {
    const ZipCalls& api = *LoadZipCalls();
    zip_uint8_t opsys = 0;
    zip_uint32_t ext = 0;
    DWORD attr = 0;
    if (api.file_get_external_attributes(za, idx, 0, &opsys, &ext) == 0) {
        if (opsys == ZIP_OPSYS_UNIX) {
            // Unix archives keep the file mode in the upper 16 bits. A mode of 0 tells nothing and
            // must not count as read-only; a regular file with mode 0444 gives read-only plus
            // archive, 0x21.
            const zip_uint32_t mode = ext >> 16;
            if (S_ISDIR(mode)) attr |= ZIP_ATTR_DIRECTORY;
            if (mode && !(mode & 0222)) attr |= ZIP_ATTR_READONLY;
            if (!(attr & ZIP_ATTR_DIRECTORY)) attr |= ZIP_ATTR_ARCHIVE;
        } else {
            attr = ext & (ZIP_ATTR_READONLY | ZIP_ATTR_HIDDEN | ZIP_ATTR_SYSTEM |
                          ZIP_ATTR_DIRECTORY | ZIP_ATTR_ARCHIVE);
        }
    }
    std::string n = rawName ? rawName : "";
    // A trailing separator marks a folder even when the attributes are missing or do not say so.
    if (!n.empty() && (n.back() == '/' || n.back() == '\\')) attr |= ZIP_ATTR_DIRECTORY;
    return attr;
}

// Compares whole path steps, not characters, so /a/bc is not inside /a/b. The base itself counts
// as inside. Both paths must already be resolved, as links and ".." are not followed here.
bool IsInside(const fs::path& base, const fs::path& p) {
    auto b = base.begin(), e = base.end();
    auto q = p.begin();
    for (; b != e; ++b, ++q) {
        if (b->empty()) continue;  // trailing separator of the base
        if (q == p.end() || *q != *b) return false;
    }
    return true;
}

}  // namespace

std::string SanitizeZipItemName(const std::string& name) {
    std::string n = name;
    if (n.size() >= 2 && n[1] == ':' &&
        ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z')))
        n.erase(0, 2);
    for (char& c : n)
        if (c == '\\') c = '/';
    // Noted before the split, which loses the trailing separator; UnzipItem later takes that
    // separator as the sign of a folder.
    const bool folder = !n.empty() && n.back() == '/';
    std::vector<std::string> parts;
    size_t from = 0;
    // A drive-prefixed name such as C:\a\..\b\.\c.txt has become /a/../b/./c.txt by now; the ".."
    // discards a, the "." and empty steps are dropped, and b/c.txt remains.
    while (from <= n.size()) {
        size_t to = n.find('/', from);
        if (to == std::string::npos) to = n.size();
        std::string part = n.substr(from, to - from);
        if (part == "..")
            parts.clear();
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        from = to + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    if (folder && !out.empty()) out += '/';
    return out;
}

HZIP OpenZip(const std::string& path, const std::string& password) {
    if (!LoadZipCalls()) {
        Finish(ZR_NOFILE);
        return nullptr;
    }
    const ZipCalls& api = *LoadZipCalls();
    int err = 0;
    zip_t* za = api.open(path.c_str(), ZIP_RDONLY, &err);
    if (!za) {
        // A failed open must not be reported as ZR_OK, so an error code that maps to it becomes
        // ZR_CORRUPT.
        Finish(FromZipError(err) == ZR_OK ? ZR_CORRUPT : FromZipError(err));
        return nullptr;
    }
    // libzip only stores the password here; a wrong one shows up when an encrypted item is opened
    // or read.
    if (!password.empty()) api.set_default_password(za, password.c_str());
    auto* hz = new ZipHandle;
    hz->za = za;
    std::error_code ec;
    hz->base = fs::current_path(ec).string() + "/";
    {
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        g_handles.insert(hz);
    }
    Finish(ZR_OK);
    return hz;
}

int SetUnzipBaseDir(HZIP hz, const std::string& dir) {
    // ZR_OK is 0, so the branch is taken just for errors.
    if (int r = CheckHandle(hz)) return Finish(r);
    hz->base = dir;
    for (char& c : hz->base)
        if (c == '\\') c = '/';
    if (hz->base.empty() || hz->base.back() != '/') hz->base += '/';
    return Finish(ZR_OK);
}

int GetZipItem(HZIP hz, int index, ZIPENTRY& entry) {
    if (int r = CheckHandle(hz)) return Finish(r);
    const ZipCalls& api = *LoadZipCalls();
    const zip_int64_t count = api.get_num_entries(hz->za, 0);
    // Answered before the range check, which would refuse -1. The cache stays as it was.
    if (index == -1) {
        entry = ZIPENTRY{};
        entry.index = static_cast<int>(count);
        return Finish(ZR_OK);
    }
    if (index < 0 || index >= count) return Finish(ZR_ARGS);
    // One entry is kept, which spares a second lookup when an item is queried and then extracted.
    // It cannot go stale, as the archive is opened read-only.
    if (hz->cachedIndex == index) {
        entry = hz->cached;
        return Finish(ZR_OK);
    }
    zip_stat_t st;
    api.stat_init(&st);
    if (api.stat_index(hz->za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
        return Finish(ZR_CORRUPT);
    ZIPENTRY e;
    e.index = index;
    e.name = SanitizeZipItemName(st.name);
    // Gets the raw name, because sanitising can lose the folder mark: "../" becomes an empty
    // string.
    e.attr = AttributesOf(hz->za, index, st.name);
    // The archive's plain time fills all three first; the extra field then overwrites those it
    // carries, so this order matters.
    e.mtime = e.atime = e.ctime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    ApplyExtendedTimes(hz->za, index, e);
    e.comp_size = (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<long long>(st.comp_size) : 0;
    e.unc_size = (st.valid & ZIP_STAT_SIZE) ? static_cast<long long>(st.size) : 0;
    // Stored only once the entry is complete, so a failed lookup leaves the former cache usable.
    hz->cached = e;
    hz->cachedIndex = index;
    entry = e;
    return Finish(ZR_OK);
}

namespace {

// The item's inflated bytes, in 16 KB steps, to sink; a sink that answers false is a write
// error.
int InflateItem(HZIP hz, int index, const std::function<bool(const char*, size_t)>& sink) {
    const ZipCalls& api = *LoadZipCalls();
    zip_file_t* zf = api.fopen_index(hz->za, index, 0);
    // Results are returned without Finish; the callers record them.
    if (!zf) return FromZipError(api.error_code_zip(api.get_error(hz->za)));
    int result = ZR_OK;
    std::vector<char> buf(16 * 1024);
    for (;;) {
        zip_int64_t n = api.fread(zf, buf.data(), buf.size());
        if (n < 0) {
            result = FromZipError(api.error_code_zip(api.file_get_error(zf)));
            // A failed read must end as an error even if libzip's code maps to ZR_OK.
            if (result == ZR_OK) result = ZR_READ;
            break;
        }
        if (n == 0) break;
        if (!sink(buf.data(), static_cast<size_t>(n))) {
            result = ZR_WRITE;
            break;
        }
    }
    const int closeErr = api.fclose(zf);
    // The first error wins; a failure on closing counts only when everything before it went well.
    if (result == ZR_OK && closeErr != 0) result = FromZipError(closeErr);
    return result;
}

}  // namespace

int ReadZipItem(HZIP hz, int index, std::string& bytes) {
    bytes.clear();
    if (int r = CheckHandle(hz)) return Finish(r);
    ZIPENTRY e;
    if (int r = GetZipItem(hz, index, e)) return Finish(r);
    if (e.attr & ZIP_ATTR_DIRECTORY) return Finish(ZR_OK);
    const int result = InflateItem(hz, index, [&bytes](const char* data, size_t size) {
        bytes.append(data, size);
        return true;
    });
    // Drops what was inflated before the error, so the caller never gets part of an item.
    if (result != ZR_OK) bytes.clear();
    return Finish(result);
}

int UnzipItem(HZIP hz, int index, const std::string& name) {
    if (int r = CheckHandle(hz)) return Finish(r);
    ZIPENTRY e;
    if (int r = GetZipItem(hz, index, e)) return Finish(r);
    // The name comes from the caller and need not be the entry's own, so it is cleaned here too. A
    // name such as ".." leaves nothing and is refused.
    const std::string safe = SanitizeZipItemName(name);
    if (safe.empty()) return Finish(ZR_NOFILE);

    std::error_code ec;
    // Resolves links in the base so that IsInside compares like with like; the weak form also
    // accepts a base that does not exist yet.
    const fs::path base = fs::weakly_canonical(fs::path(hz->base), ec);
    if (ec) return Finish(ZR_NOFILE);
    const fs::path target = base / fs::path(safe);
    const bool folder = (e.attr & ZIP_ATTR_DIRECTORY) || safe.back() == '/';
    const fs::path dir = folder ? target : target.parent_path();
    // Existing links below the base could still lead elsewhere; check before and after.
    if (!IsInside(base, fs::weakly_canonical(dir, ec)) || ec) return Finish(ZR_NOFILE);
    fs::create_directories(dir, ec);
    // canonical needs an existing path, so this check can run only after the folders are made, and
    // it sees where they really are.
    if (ec || !IsInside(base, fs::canonical(dir, ec)) || ec) return Finish(ZR_NOFILE);
    if (folder) return Finish(ZR_OK);

    // Created in the target's own folder so that the rename stays within one file system and
    // replaces an old file in a single step.
    std::string tmp = (dir / ".unzip-XXXXXX").string();
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return Finish(ZR_NOFILE);
    int result = InflateItem(hz, index, [fd](const char* data, size_t size) {
        // write may take less than it was given: if 10000 of 16384 bytes go through, the loop
        // continues with the remaining 6384.
        for (size_t done = 0; done < size;) {
            ssize_t w = ::write(fd, data + done, size - done);
            if (w <= 0) return false;
            done += static_cast<size_t>(w);
        }
        return true;
    });
    // The data is flushed before the rename, so that after a crash the final name does not point
    // to a half-written file.
    if (result == ZR_OK && ::fsync(fd) != 0) result = ZR_WRITE;
    if (result == ZR_OK) {
        // Never executable; read-only when the item says so.
        ::fchmod(fd, (e.attr & ZIP_ATTR_READONLY) ? 0444 : 0644);
        // futimens expects access time first, then modification time. They are set after the last
        // write, which would otherwise change the modification time again.
        struct timespec times[2];
        times[0].tv_sec = e.atime;
        times[0].tv_nsec = 0;
        times[1].tv_sec = e.mtime;
        times[1].tv_nsec = 0;
        ::futimens(fd, times);
    }
    ::close(fd);
    if (result == ZR_OK && ::rename(tmp.c_str(), target.c_str()) != 0) result = ZR_NOFILE;
    // On failure only the temporary file goes; a file already at the target keeps its old
    // contents.
    if (result != ZR_OK) ::unlink(tmp.c_str());
    return Finish(result);
}

int CloseZip(HZIP hz) {
    if (int r = CheckHandle(hz)) return Finish(r);
    const ZipCalls& api = *LoadZipCalls();
    {
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        // Taken out of the set before the memory is freed, so that CheckHandle does not accept a
        // handle that is already gone.
        g_handles.erase(hz);
    }
    // Discarding frees the archive without writing anything back, which suits one that was only
    // read.
    api.discard(hz->za);
    delete hz;
    return Finish(ZR_OK);
}

// Shared by all threads and handles, so it has to be read before another call replaces it.
int ZipLastResult() {
    return g_lastResult;
}
