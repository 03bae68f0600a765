#pragma once
// KBText: the text fields of a key record (macro GUIDs, key-cap texts, matrix positions) and
// the key maps' control names. The keyboard model holds about ten key maps of a few hundred
// keys each, and a push copies some of them for its worker thread; this type keeps those copies
// small and cheap.
//
// Contract:
// - One pointer in size. Empty text is a null pointer and allocates nothing; any other text is
//   one heap block holding a reference count, the length and the characters (NUL-terminated).
// - Immutable: no operation changes the characters of a block. A copy shares the block (one
//   atomic increment); assigning new text makes the object point at another block and leaves
//   every other copy as it was. So copies may live on different threads and be read, copied
//   and destroyed there without a lock; one KBText object itself is no more thread-safe than
//   an int (two threads must not assign the same object).
// - Equality is by characters: two texts made separately compare equal when their characters
//   do, and so do empty and never-set texts. GetData() never returns null (L"" when empty).
// - It reads like CDuiString at the call sites: built and assigned from CDuiString,
//   std::wstring and const wchar_t* (null counts as empty), converts to CDuiString and to
//   const wchar_t*. Edits go through a CDuiString: take the text out, change it, assign it back.
//   Assigning a KBText to an existing CDuiString is written `s = CDuiString(text)`: with both
//   conversions the plain form is ambiguous.
// - KBTextLess orders texts as CDuiString does, so a map keyed by KBText iterates in the same
//   order as one keyed by CDuiString, and is looked up with either without building a key.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "platform/DuiString.h"

class KBText {
public:
    KBText() noexcept = default;
    KBText(const wchar_t* s) : m_block(s ? Make(s, std::wcslen(s)) : nullptr) {}
    KBText(const CDuiString& s) : m_block(Make(s.GetData(), s.str().size())) {}
    KBText(const std::wstring& s) : m_block(Make(s.data(), s.size())) {}
    KBText(const KBText& o) noexcept : m_block(o.m_block) {
        if (m_block) m_block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    KBText(KBText&& o) noexcept : m_block(std::exchange(o.m_block, nullptr)) {}
    ~KBText() { Release(m_block); }

    KBText& operator=(const KBText& o) noexcept {
        KBText copy(o);
        std::swap(m_block, copy.m_block);
        return *this;
    }
    KBText& operator=(KBText&& o) noexcept {
        std::swap(m_block, o.m_block);
        return *this;
    }

    bool IsEmpty() const noexcept { return m_block == nullptr; }
    void Empty() noexcept { Release(std::exchange(m_block, nullptr)); }
    int GetLength() const noexcept { return m_block ? static_cast<int>(m_block->length) : 0; }
    const wchar_t* GetData() const noexcept { return m_block ? Chars(m_block) : L""; }
    operator const wchar_t*() const noexcept { return GetData(); }
    operator CDuiString() const { return CDuiString(std::wstring(GetData(), Size())); }

    friend bool operator==(const KBText& a, const KBText& b) noexcept {
        return a.m_block == b.m_block || a.Equals(b.GetData(), b.Size());
    }
    friend bool operator==(const KBText& a, const CDuiString& b) noexcept {
        return a.Equals(b.GetData(), b.str().size());
    }
    friend bool operator==(const KBText& a, const wchar_t* b) noexcept {
        return std::wcscmp(a.GetData(), b ? b : L"") == 0;
    }

private:
    struct Block {
        std::atomic<std::uint32_t> refs;
        std::uint32_t length;
    };
    static_assert(sizeof(Block) % alignof(wchar_t) == 0);

    static wchar_t* Chars(Block* b) noexcept { return reinterpret_cast<wchar_t*>(b + 1); }

    static Block* Make(const wchar_t* s, std::size_t n) {
        if (n == 0) return nullptr;
        void* raw = ::operator new(sizeof(Block) + (n + 1) * sizeof(wchar_t));
        Block* b = new (raw) Block{{1}, static_cast<std::uint32_t>(n)};
        std::wmemcpy(Chars(b), s, n);
        Chars(b)[n] = L'\0';
        return b;
    }

    // The last owner frees the block; acq_rel makes every owner's reads happen before that.
    static void Release(Block* b) noexcept {
        if (b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            b->~Block();
            ::operator delete(b);
        }
    }

    std::size_t Size() const noexcept { return m_block ? m_block->length : 0; }
    bool Equals(const wchar_t* s, std::size_t n) const noexcept {
        return Size() == n && std::wmemcmp(GetData(), s, n) == 0;
    }

    Block* m_block = nullptr;
};

static_assert(sizeof(KBText) == sizeof(void*));

// Orders texts as CDuiString's operator< does (by wchar_t values), and mixes KBText, CDuiString
// and C strings, so a map keyed by KBText is looked up with any of them without building a key.
struct KBTextLess {
    using is_transparent = void;

    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
        return View(a) < View(b);
    }

private:
    static std::wstring_view View(const KBText& t) noexcept {
        return {t.GetData(), static_cast<std::size_t>(t.GetLength())};
    }
    static std::wstring_view View(const CDuiString& s) noexcept { return s.str(); }
    static std::wstring_view View(const wchar_t* s) noexcept { return s ? s : L""; }
};
