/*
 * Implements the wide string on top of std::wstring, with int positions and lengths that are
 * checked or clamped here instead of throwing. Null text is taken as empty, or as no match in a
 * search. Formatting runs in two steps: the format string is rewritten so that glibc reads its
 * conversions as the callers mean them, then it is printed into a buffer that grows until the
 * result fits.
 */
#include "DuiString.h"

#include <cwchar>
#include <cwctype>
#include <vector>

CDuiString::CDuiString(const wchar_t* s, int len) {
    if (!s) return;
    // A negative len reads up to the terminator. Otherwise len is an upper limit: L"abc" gives
    // "ab" with 2 and "abc" with 10.
    if (len < 0) m_s = s;
    else m_s.assign(s, wcsnlen(s, static_cast<size_t>(len)));
}

wchar_t CDuiString::GetAt(int i) const {
    if (i < 0 || i >= GetLength()) return L'\0';
    return m_s[static_cast<size_t>(i)];
}

void CDuiString::SetAt(int i, wchar_t ch) {
    if (i >= 0 && i < GetLength()) m_s[static_cast<size_t>(i)] = ch;
}

// The new value is complete before it replaces the old one, so s may point into this string.
void CDuiString::Assign(const wchar_t* s, int len) { *this = CDuiString(s, len); }

int CDuiString::Compare(const wchar_t* s) const { return wcscmp(m_s.c_str(), s ? s : L""); }

int CDuiString::CompareNoCase(const wchar_t* s) const {
    const wchar_t* a = m_s.c_str();
    const wchar_t* b = s ? s : L"";
    // Skin attribute and tag names are ASCII: they are folded here without a library call
    // (the program runs in C.UTF-8, where towlower folds ASCII the same way).
    const auto lower = [](wchar_t c) -> wint_t {
        if (c < 0x80) return c >= L'A' && c <= L'Z' ? static_cast<wint_t>(c + 32) : c;
        return towlower(static_cast<wint_t>(c));
    };
    for (;; ++a, ++b) {
        wint_t ca = lower(*a);
        wint_t cb = lower(*b);
        // A shorter string meets its terminator first and sorts lower: "Ab" against "aBc" compares
        // 0 with 'c' and gives -1.
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

void CDuiString::MakeUpper() {
    for (auto& c : m_s) c = static_cast<wchar_t>(towupper(static_cast<wint_t>(c)));
}

void CDuiString::MakeLower() {
    for (auto& c : m_s) c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
}

CDuiString CDuiString::Left(int len) const {
    if (len <= 0) return {};
    return CDuiString(m_s.substr(0, static_cast<size_t>(len)));
}

CDuiString CDuiString::Mid(int pos, int len) const {
    // Moving a negative pos to 0 does not shorten len: Mid(-2, 3) of "abcdef" is "abc".
    if (pos < 0) pos = 0;
    if (pos >= GetLength()) return {};
    if (len < 0) return CDuiString(m_s.substr(static_cast<size_t>(pos)));
    return CDuiString(m_s.substr(static_cast<size_t>(pos), static_cast<size_t>(len)));
}

CDuiString CDuiString::Right(int len) const {
    if (len <= 0) return {};
    if (len >= GetLength()) return *this;
    return CDuiString(m_s.substr(m_s.size() - static_cast<size_t>(len)));
}

int CDuiString::Find(wchar_t ch, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    auto p = m_s.find(ch, static_cast<size_t>(start));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CDuiString::Find(const wchar_t* s, int start) const {
    if (!s || start < 0 || start > GetLength()) return -1;
    auto p = m_s.find(s, static_cast<size_t>(start));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CDuiString::ReverseFind(wchar_t ch) const {
    auto p = m_s.rfind(ch);
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CDuiString::Replace(const wchar_t* from, const wchar_t* to) {
    if (!from || !*from) return 0;
    std::wstring f(from), t(to ? to : L"");
    int n = 0;
    // The search goes on behind the inserted text, so replacing "a" with "aa" ends: "aba" becomes
    // "aabaa" and 2 is returned.
    for (size_t p = m_s.find(f); p != std::wstring::npos; p = m_s.find(f, p + t.size())) {
        m_s.replace(p, f.size(), t);
        ++n;
    }
    return n;
}

namespace {
// glibc's wide printf reads %s and %c as narrow; the program's format strings mean wide.
std::wstring WidenConversions(const wchar_t* fmt) {
    // Plain %s gets an l and %hs loses its h, with flags and width kept: "%-5s" becomes "%-5ls",
    // "%hs" becomes "%s", while "%ls" and "%hd" pass unchanged.
    std::wstring out;
    for (const wchar_t* p = fmt; *p; ++p) {
        out += *p;
        if (*p != L'%') continue;
        ++p;
        if (*p == L'%') { out += *p; continue; }
        // flags, width, precision
        while (*p && wcschr(L"-+ #0123456789.*", *p)) out += *p++;
        bool narrow = false, hasLen = false;
        if (*p == L'h' && (p[1] == L's' || p[1] == L'c')) { narrow = true; ++p; }
        else if (*p == L'l' || *p == L'h' || *p == L'z' || *p == L'j' || *p == L't' || *p == L'L' || *p == L'q') {
            hasLen = true;
            while (*p && wcschr(L"hlzjtLq", *p)) out += *p++;
        }
        // A format that ends inside a conversion stops here; going on would step past the
        // terminator.
        if (!*p) break;
        if ((*p == L's' || *p == L'c') && !narrow && !hasLen) out += L'l';
        if (*p == L'S') { out += L's'; continue; }  // %S: narrow, as the toolkit's printf reads it
        out += *p;
    }
    return out;
}
}  // namespace

CDuiString CDuiString::FormatV(const wchar_t* fmt, va_list ap) {
    if (!fmt) return {};
    std::wstring f = WidenConversions(fmt);
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list copy;
        // vswprintf uses up the list it is given, so each attempt needs a fresh copy.
        va_copy(copy, ap);
        // Unlike snprintf, vswprintf does not tell the length needed when the buffer is too small;
        // it only answers negative. So the size is multiplied by 4, from 256 up to 1048576
        // characters, and after that the result is an empty string.
        int n = vswprintf(buf.data(), buf.size(), f.c_str(), copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buf.size()) return CDuiString(std::wstring(buf.data(), static_cast<size_t>(n)));
        // A negative answer can also mean a narrow argument that is not valid text.
        if (buf.size() >= (1u << 20)) return {};
        buf.resize(buf.size() * 4);
    }
}

int CDuiString::Format(const wchar_t* fmt, ...) {
    va_list ap;
    // The old text is replaced only after formatting is done, so an argument may be this string's
    // own data.
    va_start(ap, fmt);
    *this = FormatV(fmt, ap);
    va_end(ap);
    return GetLength();
}

int CDuiString::SmallFormat(const wchar_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    *this = FormatV(fmt, ap);
    va_end(ap);
    return GetLength();
}
