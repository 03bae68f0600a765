#pragma once
// CDuiString: the UI's wide string. It holds wchar_t text (UTF-32 on Linux); conversions to
// UTF-8 and to arrays of UTF-16 code units live in TextCodec.h.
#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>

#include "WinTypes.h"

class CDuiString {
public:
    CDuiString() = default;
    CDuiString(const wchar_t* s) : m_s(s ? s : L"") {}
    CDuiString(const wchar_t* s, int len);
    CDuiString(wchar_t ch) : m_s(1, ch) {}
    CDuiString(const std::wstring& s) : m_s(s) {}
    CDuiString(std::wstring&& s) : m_s(std::move(s)) {}
    CDuiString(std::wstring_view s) : m_s(s) {}

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    wchar_t GetAt(int i) const;
    void SetAt(int i, wchar_t ch);
    const wchar_t* GetData() const { return m_s.c_str(); }
    operator const wchar_t*() const { return m_s.c_str(); }
    const std::wstring& str() const { return m_s; }
    std::wstring& str() { return m_s; }

    void Append(const wchar_t* s) { if (s) m_s += s; }
    void Assign(const wchar_t* s, int len = -1);

    CDuiString& operator=(const wchar_t* s) { m_s = s ? s : L""; return *this; }
    CDuiString& operator=(wchar_t ch) { m_s.assign(1, ch); return *this; }
    CDuiString& operator+=(const CDuiString& s) { m_s += s.m_s; return *this; }
    CDuiString& operator+=(const wchar_t* s) { Append(s); return *this; }
    CDuiString& operator+=(wchar_t ch) { m_s += ch; return *this; }

    friend CDuiString operator+(const CDuiString& a, const CDuiString& b) { return CDuiString(a.m_s + b.m_s); }
    friend CDuiString operator+(const CDuiString& a, const wchar_t* b) { return CDuiString(a.m_s + (b ? b : L"")); }
    friend CDuiString operator+(const wchar_t* a, const CDuiString& b) { return CDuiString((a ? std::wstring(a) : std::wstring()) + b.m_s); }
    friend CDuiString operator+(const CDuiString& a, wchar_t b) { return CDuiString(a.m_s + b); }

    friend bool operator==(const CDuiString& a, const CDuiString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CDuiString& a, const wchar_t* b) { return a.m_s == (b ? b : L""); }
    friend bool operator==(const wchar_t* a, const CDuiString& b) { return b == a; }
    friend bool operator!=(const CDuiString& a, const CDuiString& b) { return !(a == b); }
    friend bool operator!=(const CDuiString& a, const wchar_t* b) { return !(a == b); }
    friend bool operator!=(const wchar_t* a, const CDuiString& b) { return !(b == a); }
    friend bool operator<(const CDuiString& a, const CDuiString& b) { return a.m_s < b.m_s; }

    // <0, 0, >0 like wcscmp; the NoCase form folds ASCII and Latin letters.
    int Compare(const wchar_t* s) const;
    int CompareNoCase(const wchar_t* s) const;

    void MakeUpper();
    void MakeLower();
    CDuiString Left(int len) const;
    CDuiString Mid(int pos, int len = -1) const;
    CDuiString Right(int len) const;

    // Index of the first match at or after start, or -1.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* s, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    // Replaces every occurrence; returns how many were replaced.
    int Replace(const wchar_t* from, const wchar_t* to);

    // printf-style formatting where %s and %c take wide arguments, as toolkit code expects;
    // %hs takes a narrow (UTF-8) string. Returns the new length.
    int Format(const wchar_t* fmt, ...);
    int SmallFormat(const wchar_t* fmt, ...);
    static CDuiString FormatV(const wchar_t* fmt, va_list ap);

private:
    std::wstring m_s;
};

template <>
struct std::hash<CDuiString> {
    size_t operator()(const CDuiString& s) const noexcept { return std::hash<std::wstring>{}(s.str()); }
};
