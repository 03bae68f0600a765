/*
 * Reads and edits INI files as a list of lines, so comments, blank lines and order survive an
 * edit. Parse turns bytes into an IniText; FindSection then finds a section's line range and
 * FindKey a key inside it. Reads take a shared, constant IniText from LoadShared and its small
 * cache. Edits go through Modify, which loads a private copy, lets a callback change the lines,
 * drops the cached entry and writes the file back. The wide-string and CDuiString functions at the
 * end convert their arguments and use the same code.
 */
#include "Ini.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cwctype>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>

#include "Files.h"
#include "TextCodec.h"

namespace {

// Writers of the same process take turns; readers see whole files thanks to the rename.
std::mutex g_writeMutex;

enum class Encoding { Utf8, Utf8Bom, Utf16Le };

// A file as its lines plus what is needed to write it back in the same form. The defaults describe
// a file that does not exist yet.
struct IniText {
    std::vector<std::string> lines;  // UTF-8, without line ends
    Encoding enc = Encoding::Utf8;
    bool crlf = false;
    bool finalNewline = true;
};

// Joins byte pairs low byte first, so 0x41 0x00 gives 0x0041. The loop condition leaves out an odd
// last byte instead of reading past the end.
std::string DecodeUtf16Le(std::string_view bytes) {
    std::vector<std::uint16_t> units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                                   (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return WideToUtf8(Utf16UnitsToWide(units));
}

// The byte order mark alone picks the encoding; without one the bytes are taken as UTF-8. The mark
// is cut off here so that a header on the first line is recognised, and Serialize puts it back.
IniText Parse(const std::string& raw) {
    IniText t;
    std::string text;
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) {
        t.enc = Encoding::Utf16Le;
        text = DecodeUtf16Le(std::string_view(raw).substr(2));
    } else if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        t.enc = Encoding::Utf8Bom;
        text = SanitizeUtf8(std::string_view(raw).substr(3));
    } else {
        text = SanitizeUtf8(raw);
    }
    // One style holds for the whole file: a single CRLF makes Serialize use CRLF throughout.
    t.crlf = text.find("\r\n") != std::string::npos;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        t.lines.push_back(line);
        // "a\nb" gives two lines and finalNewline false, "a\nb\n" the same lines and true. An
        // empty file does not enter the loop and keeps true.
        if (nl == std::string::npos) { t.finalNewline = false; break; }
        start = nl + 1;
    }
    return t;
}

std::string Serialize(const IniText& t) {
    std::string eol = t.crlf ? "\r\n" : "\n";
    std::string text;
    for (size_t i = 0; i < t.lines.size(); ++i) {
        text += t.lines[i];
        // The last line gets its line end from finalNewline alone, so a file that ended without
        // one still does unless the edit sets the flag.
        if (i + 1 < t.lines.size() || t.finalNewline) text += eol;
    }
    switch (t.enc) {
        case Encoding::Utf8: return text;
        case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + text;
        case Encoding::Utf16Le: {
            std::string out = "\xFF\xFE";
            for (auto u : WideToUtf16Units(Utf8ToWide(text))) {
                out += static_cast<char>(u & 0xFF);
                out += static_cast<char>(u >> 8);
            }
            return out;
        }
    }
    return text;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Section name of a "[name]" line, or false.
bool SectionHeader(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.find(']');
    // For "[ Main ] x" close is 7, so substr(1, 6) gives " Main " and the name is "Main"; text
    // after the bracket is ignored. Without a closing bracket the rest of the line is the name.
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

bool IsComment(const std::string& line) {
    std::string t = Trim(line);
    // A ';' further along the line does not make a comment; after a value it stays part of the
    // value.
    return !t.empty() && t[0] == ';';
}

// Splits "key=value"; false for a line without "=".
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    // Quotes come off after the trimming, so blanks inside them stay. The size test keeps a lone
    // quote from counting as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

// [begin, end) line range of the section's body; begin is the header line. false when missing.
bool FindSection(const IniText& t, const std::string& section, size_t& header, size_t& end) {
    std::string name;
    // The first section of that name wins, for reads and edits alike; a later one with the same
    // name is not searched.
    for (size_t i = 0; i < t.lines.size(); ++i) {
        if (SectionHeader(t.lines[i], name) && SameName(name, section)) {
            header = i;
            end = i + 1;
            while (end < t.lines.size() && !SectionHeader(t.lines[end], name)) ++end;
            return true;
        }
    }
    return false;
}

// header and end must come from FindSection on the same, unchanged lines. The first match wins.
// value may be null when the position alone is wanted; at and value stay untouched when nothing
// matches.
bool FindKey(const IniText& t, size_t header, size_t end, const std::string& key, size_t& at, std::string* value) {
    std::string k, v;
    for (size_t i = header + 1; i < end; ++i) {
        if (IsComment(t.lines[i]) || !KeyValue(t.lines[i], k, v)) continue;
        if (SameName(k, key)) {
            at = i;
            if (value) *value = v;
            return true;
        }
    }
    return false;
}

// Reads past the cache, since an edit needs a copy of its own to change.
bool Load(const std::string& file, IniText& t) {
    auto raw = ReadFileBytes(file);
    if (!raw) return false;
    t = Parse(*raw);
    return true;
}

// Parsed files kept between reads. A device's settings file is read key by key, a hundred and
// more times in one load; each read costs one fstat here instead of a read and a parse. An entry
// is used only while the file is the same: same device and inode (a replace by rename is a new
// inode), size, modification and change times. A change made in place within the file system's
// time step would keep the times, so a file is kept only once its change time is two seconds
// old: any later change then moves the change time to a new value.
std::atomic<std::chrono::milliseconds::rep> g_settledMs{2000};
constexpr size_t kMaxCached = 16;

// Identity and state of a file as fstat reports them. Times are compared to the nanosecond, as two
// writes can fall within one second.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct CachedFile {
    std::string path;
    FileStamp stamp;
    // Shared and const: a reader keeps its text even when the entry is dropped meanwhile, and
    // readers cannot change what others see.
    std::shared_ptr<const IniText> text;
};

// Guards g_cache. It is not held while a file is read or parsed, so a slow read does not hold up
// hits on other files.
std::mutex g_cacheMutex;
std::list<CachedFile> g_cache;  // most recently used first

void Forget(const std::string& file) {
    std::lock_guard lock(g_cacheMutex);
    // Removes all entries for the path, as two readers that missed at the same time may each have
    // added one.
    g_cache.remove_if([&](const CachedFile& c) { return c.path == file; });
}

// True when the time lies more than g_settledMs back by the system clock. With 2000, a file
// changed 1.5 seconds ago is not settled, nor is one whose time lies in the future.
bool Settled(const timespec& t) {
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
    return changed + std::chrono::milliseconds(g_settledMs.load()) < std::chrono::system_clock::now();
}

// The file's parsed text for reading, or null when it cannot be read. Stamp and bytes come from
// one open file, so a replace between them cannot pair new bytes with an old stamp.
std::shared_ptr<const IniText> LoadShared(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const FileStamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    {
        std::lock_guard lock(g_cacheMutex);
        for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
            if (it->path != file) continue;
            if (it->stamp == stamp) {
                // splice moves the entry to the front without copying it, which keeps the list in
                // order of use.
                g_cache.splice(g_cache.begin(), g_cache, it);
                auto text = it->text;
                ::close(fd);
                return text;
            }
            // Same path but another stamp: the entry is outdated. The loop must end here, as the
            // erase makes the iterator invalid.
            g_cache.erase(it);
            break;
        }
    }
    std::string raw;
    raw.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    bool failed = false;
    for (;;) {
        // A full buffer grows by 4096, so that one more read can confirm the end of the file by
        // returning 0 or pick up bytes added since the fstat. With a size of 0 this also provides
        // the first room to read into.
        if (got == raw.size()) raw.resize(raw.size() + 4096);
        const ssize_t n = ::read(fd, raw.data() + got, raw.size() - got);
        // A signal interrupted the call before data arrived, so it is repeated rather than taken
        // as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (failed) return nullptr;
    raw.resize(got);
    auto text = std::make_shared<const IniText>(Parse(raw));
    // A length other than the stamp's means the file changed during the read: this caller still
    // gets the text, but it is not kept under a stamp that does not describe it.
    if (got == static_cast<size_t>(st.st_size) && Settled(st.st_ctim) && Settled(st.st_mtim)) {
        std::lock_guard lock(g_cacheMutex);
        g_cache.push_front(CachedFile{file, stamp, text});
        if (g_cache.size() > kMaxCached) g_cache.pop_back();
    }
    return text;
}

// Cuts UTF-8 text to at most n characters.
std::string CutChars(const std::string& s, size_t n) {
    // The cut is made on wide characters, so it cannot fall inside a UTF-8 sequence.
    std::wstring w = Utf8ToWide(s);
    if (w.size() > n) w.resize(n);
    return WideToUtf8(w);
}

// Characters of UTF-8 text (its bytes that do not continue a character), without converting it.
size_t CharCount(const std::string& s) {
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx, so the two bytes C3 A9 count as one character.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

void IniSetSettledAgeForTests(std::chrono::milliseconds age) { g_settledMs = age.count(); }

// Stops at the first character that is not a digit and clamps instead of overflowing: "12px" gives
// 12, "x" gives 0.
int TextToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Held at 2147483648, one above the largest int, so more digits cannot overflow v. Negated
        // it is the smallest int; without a minus sign the test below lowers it to 2147483647.
        if (v > 0x7FFFFFFFLL + 1) v = 0x7FFFFFFFLL + 1;
    }
    if (neg) v = -v;
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    return static_cast<int>(v);
}

int TextToInt(const wchar_t* text) { return text ? TextToInt(WideToUtf8(text)) : 0; }

std::string IniReadString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def, size_t maxChars) {
    // Also keeps maxChars - 1 below from wrapping round.
    if (maxChars == 0) return {};
    // The default loses its trailing spaces here; a value from the file was trimmed by KeyValue
    // already.
    std::string result = def;
    while (!result.empty() && result.back() == ' ') result.pop_back();
    size_t header, end, at;
    std::string value;
    if (auto t = LoadShared(file);
        t && FindSection(*t, section, header, end) && FindKey(*t, header, end, key, at, &value))
        result = value;
    return CutChars(result, maxChars - 1);
}

int IniReadInt(const std::string& file, const std::string& section, const std::string& key) {
    return TextToInt(IniReadString(file, section, key, "", 260));
}

std::vector<std::string> IniReadSection(const std::string& file, const std::string& section, size_t maxChars) {
    std::vector<std::string> out;
    size_t header, end;
    const auto shared = LoadShared(file);
    if (!shared || !FindSection(*shared, section, header, end)) return out;
    // t refers into the shared text, so shared has to live as long as t is used.
    const IniText& t = *shared;
    // Room for the strings: the buffer less its closing pair of NULs.
    size_t room = maxChars >= 2 ? maxChars - 2 : 0;
    for (size_t i = header + 1; i < end; ++i) {
        std::string line = Trim(t.lines[i]);
        if (line.empty() || IsComment(line)) continue;
        size_t n = CharCount(line);
        // With maxChars 10 there is room for 8. "a=1" costs 4 and leaves 4; "bc=22" would cost 6,
        // so it is cut to "bc=", three characters and a NUL, and the list ends.
        if (n + 1 > room) {
            if (room > 1) out.push_back(CutChars(line, room - 1));
            break;
        }
        out.push_back(line);
        room -= n + 1;
    }
    return out;
}

// Names come in file order, and a section that appears twice is listed twice.
std::vector<std::string> IniSectionNames(const std::string& file) {
    std::vector<std::string> out;
    const auto t = LoadShared(file);
    if (!t) return out;
    std::string name;
    for (auto& l : t->lines)
        if (SectionHeader(l, name)) out.push_back(name);
    return out;
}

std::vector<std::string> IniKeyNames(const std::string& file, const std::string& section) {
    std::vector<std::string> out;
    size_t header, end;
    const auto t = LoadShared(file);
    if (!t || !FindSection(*t, section, header, end)) return out;
    std::string k, v;
    for (size_t i = header + 1; i < end; ++i)
        if (!IsComment(t->lines[i]) && KeyValue(t->lines[i], k, v)) out.push_back(k);
    return out;
}

namespace {
// Runs load, edit and write under one lock, so two edits in this process cannot both start from
// the same old text and lose a change. edit returns false to leave the file alone, and that counts
// as success: deleting a missing key reports true.
template <typename Edit>
bool Modify(const std::string& file, Edit edit) {
    std::lock_guard lock(g_writeMutex);
    IniText t;
    bool existed = Load(file, t);
    if (!edit(t, existed)) return true;  // nothing to change
    Forget(file);
    // A value written again as it stands changes nothing on disk either.
    return WriteFileIfChanged(file, Serialize(t));
}
}  // namespace

bool IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
    std::string line = key + "=" + value;
    return Modify(file, [&](IniText& t, bool) {
        size_t header, end, at;
        // A new section goes to the end of the file, header and key as its last two lines, with a
        // closing line end.
        if (!FindSection(t, section, header, end)) {
            if (!t.lines.empty() && !t.finalNewline) t.finalNewline = true;
            t.lines.push_back("[" + section + "]");
            t.lines.push_back(line);
            t.finalNewline = true;
            return true;
        }
        if (FindKey(t, header, end, key, at, nullptr)) {
            // Replaces the entire line, so the spelling of the key and the blanks around '=' now
            // come from this call.
            t.lines[at] = line;
            return true;
        }
        // Steps back over blank lines so that the new key joins the others and the gap before the
        // next header stays. With the lines [A], x=1, a blank and [B], end is 3 and insert becomes
        // 2. The loop's bound keeps the key below its header.
        size_t insert = end;
        while (insert > header + 1 && Trim(t.lines[insert - 1]).empty()) --insert;
        t.lines.insert(t.lines.begin() + static_cast<long>(insert), line);
        // The size already includes the new line, so this holds when it became the last one; it
        // then gets a line end even if the old last line had none.
        if (insert == t.lines.size() - 1) t.finalNewline = true;
        return true;
    });
}

bool IniWriteInt(const std::string& file, const std::string& section, const std::string& key, int value) {
    return IniWriteString(file, section, key, std::to_string(value));
}

bool IniDeleteKey(const std::string& file, const std::string& section, const std::string& key) {
    return Modify(file, [&](IniText& t, bool existed) {
        size_t header, end, at;
        // The order matters: FindKey uses the header and end that FindSection sets on success.
        if (!existed || !FindSection(t, section, header, end) || !FindKey(t, header, end, key, at, nullptr))
            return false;
        t.lines.erase(t.lines.begin() + static_cast<long>(at));
        return true;
    });
}

bool IniDeleteSection(const std::string& file, const std::string& section) {
    return Modify(file, [&](IniText& t, bool existed) {
        size_t header, end;
        if (!existed || !FindSection(t, section, header, end)) return false;
        // The half-open range takes the header and what follows up to the next header, comments
        // and blank lines included.
        t.lines.erase(t.lines.begin() + static_cast<long>(header), t.lines.begin() + static_cast<long>(end));
        return true;
    });
}

namespace {
// Null becomes an empty string, so where null has a meaning of its own it must be tested before
// this conversion.
std::string U8(LPCTSTR s) { return s ? WideToUtf8(s) : std::string(); }

DWORD CopyOut(const std::wstring& w, wchar_t* buf, DWORD size) {
    if (!buf || size == 0) return 0;
    // Leaves one place for the NUL, which the returned count does not include.
    size_t n = std::min<size_t>(w.size(), size - 1);
    w.copy(buf, n);
    buf[n] = L'\0';
    return static_cast<DWORD>(n);
}

DWORD CopyList(const std::vector<std::string>& items, wchar_t* buf, DWORD size) {
    if (!buf || size == 0) return 0;
    if (size == 1) { buf[0] = 0; return 0; }
    size_t pos = 0;
    for (auto& item : items) {
        std::wstring w = Utf8ToWide(item);
        // The last place is kept for the closing NUL. With size 6, "ab" takes places 0 to 2; "cde"
        // no longer fits, so one character of it goes in. The buffer then holds ab, NUL, c, NUL,
        // NUL, and the result is 4, size - 2.
        if (pos + w.size() + 1 > size - 1) {
            size_t n = size - 2 > pos ? size - 2 - pos : 0;
            w.copy(buf + pos, n);
            pos += n;
            buf[pos] = 0;
            buf[pos + 1 < size ? pos + 1 : pos] = 0;
            return static_cast<DWORD>(size - 2);
        }
        w.copy(buf + pos, w.size());
        pos += w.size();
        buf[pos++] = 0;
    }
    // pos is at most size - 1 by the test in the loop, so this NUL stays inside the buffer.
    buf[pos] = 0;
    return static_cast<DWORD>(pos);
}
}  // namespace

DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR def, wchar_t* buf, DWORD size, LPCTSTR file) {
    std::string f = U8(file);
    // A null section asks for the section names, a null key for the keys of the section. The
    // section is tested first, so key does not matter when it is null.
    if (!section) return CopyList(IniSectionNames(f), buf, size);
    if (!key) return CopyList(IniKeyNames(f, U8(section)), buf, size);
    std::string v = IniReadString(f, U8(section), U8(key), U8(def), size);
    return CopyOut(Utf8ToWide(v), buf, size);
}

UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, int def, LPCTSTR file) {
    std::string f = U8(file);
    size_t header, end, at;
    std::string value;
    const auto t = LoadShared(f);
    // def stands for a missing file, section or key; a key that is there with non-digit text gives
    // 0 instead.
    if (!t || !FindSection(*t, U8(section), header, end) || !FindKey(*t, header, end, U8(key), at, &value))
        return static_cast<UINT>(def);
    return static_cast<UINT>(TextToInt(value));
}

DWORD GetPrivateProfileSection(LPCTSTR section, wchar_t* buf, DWORD size, LPCTSTR file) {
    auto lines = IniReadSection(U8(file), U8(section), size);
    return CopyList(lines, buf, size);
}

BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR file) {
    if (!section || !file) return FALSE;
    std::string f = U8(file);
    // A null key wins over a null value: the section goes, whatever value holds.
    if (!key) return IniDeleteSection(f, U8(section)) ? TRUE : FALSE;
    if (!value) return IniDeleteKey(f, U8(section), U8(key)) ? TRUE : FALSE;
    return IniWriteString(f, U8(section), U8(key), U8(value)) ? TRUE : FALSE;
}

CDuiString IniReadDui(const CDuiString& file, const CDuiString& section, const CDuiString& key,
                      const CDuiString& def, size_t maxChars) {
    return Utf8ToDui(IniReadString(DuiToUtf8(file), DuiToUtf8(section), DuiToUtf8(key), DuiToUtf8(def), maxChars));
}

int IniReadIntDui(const CDuiString& file, const CDuiString& section, const CDuiString& key) {
    return IniReadInt(DuiToUtf8(file), DuiToUtf8(section), DuiToUtf8(key));
}

bool IniWriteDui(const CDuiString& file, const CDuiString& section, const CDuiString& key, const CDuiString& value) {
    return IniWriteString(DuiToUtf8(file), DuiToUtf8(section), DuiToUtf8(key), DuiToUtf8(value));
}
