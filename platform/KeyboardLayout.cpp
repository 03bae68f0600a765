/*
 * Tells which character a key gives, by scan code, under the keyboard layout in use. A
 * KeyboardLayoutSource finds the active layout from the X server, from the locale and settings
 * files, or from a fixed list; TableOfKeymap copies a compiled xkb keymap into a TableLayout that
 * no longer needs xkbcommon. CurrentKeyboardLayout keeps the source's answer in g_layout, so after
 * a source reports a change, ReloadKeyboardLayout must be called before the new layout is seen.
 * g_layoutMutex guards the kept layout, the source and the planted flag together.
 */
#include "platform/KeyboardLayout.h"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
// The XKB protocol header names a field "explicit"; it is C, not C++.
#define explicit xcb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// Set-1 make codes whose evdev code is not the same number.
struct ScanEvdev {
    std::uint32_t scan;
    std::uint32_t evdev;
};
// Both conversions search these rows before they fall back to equal numbers, so a row overrides
// that rule. 0x45 needs one because evdev 69 belongs to 0xE045. Two scan codes may share an evdev
// code, as 0x54 and 0xE037 do with 99; EvdevToScanCode then has to pick one.
constexpr ScanEvdev kScanEvdev[] = {
    {0x45, 119},  // Pause as the hook reports it
    {0x54, 99},   // Alt+SysRq
    {0x70, 93},    {0x73, 89},    {0x79, 92},    {0x7B, 94},    {0x7D, 124},   {0x7E, 121},
    {0xE01C, 96},  {0xE01D, 97},  {0xE035, 98},  {0xE036, 54},  {0xE037, 99},  {0xE038, 100},
    {0xE045, 69},  {0xE047, 102}, {0xE048, 103}, {0xE049, 104}, {0xE04B, 105}, {0xE04D, 106},
    {0xE04F, 107}, {0xE050, 108}, {0xE051, 109}, {0xE052, 110}, {0xE053, 111}, {0xE05B, 125},
    {0xE05C, 126}, {0xE05D, 127},
};

// Shuts out control characters, DEL, the C1 range, surrogates and values beyond Unicode. It also
// rejects 0, which is what an unset table entry holds.
bool Printable(char32_t ch) {
    return ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0) && ch <= 0x10FFFF &&
           !(ch >= 0xD800 && ch <= 0xDFFF);
}

// A layout as a table over every scan code that can carry a character.
class TableLayout : public KeyboardLayout {
public:
    // Plain codes use the first 128 entries and the 0xE0 ones the second 128: 0xE035 lands at 0x80
    // + 0x35 = 0xB5. Set places codes by the same rule, so the two must change together.
    std::optional<KeyChar> CharacterOf(std::uint32_t scanCode) const override {
        std::size_t i;
        if (scanCode < 0x80) {
            i = scanCode;
        } else if (scanCode >= 0xE000 && scanCode < 0xE080) {
            i = 0x80 + (scanCode - 0xE000);
        } else {
            return std::nullopt;
        }
        if (!Printable(chars_[i].ch)) return std::nullopt;
        return chars_[i];
    }
    void Set(std::uint32_t scanCode, KeyChar kc) {
        if (scanCode < 0x80)
            chars_[scanCode] = kc;
        else if (scanCode >= 0xE000 && scanCode < 0xE080)
            chars_[0x80 + scanCode - 0xE000] = kc;
    }

private:
    // Starts zeroed, so a key that was not Set reads as having no character.
    std::array<KeyChar, 256> chars_{};
};

std::unique_ptr<TableLayout> BuildUs() {
    auto t = std::make_unique<TableLayout>();
    // Gives the characters of the string to consecutive scan codes: from 0x10 on, q goes to 0x10,
    // w to 0x11 and so on. The flag is false for ordinary characters and true for dead keys.
    auto row = [&](std::uint32_t first, const char* chars) {
        for (std::uint32_t i = 0; chars[i]; ++i) t->Set(first + i, {char32_t(chars[i]), false});
    };
    row(0x02, "1234567890-=");
    row(0x10, "qwertyuiop[]");
    row(0x1E, "asdfghjkl;'`");
    row(0x2B, "\\zxcvbnm,./");
    row(0x37, "*");
    row(0x39, " ");
    row(0x4A, "-");
    row(0x4E, "+");
    row(0x56, "\\");
    row(0xE035, "/");
    return t;
}

// Spacing forms of the common dead keys, as a layout reports them.
char32_t DeadKeySpacing(xkb_keysym_t sym) {
    switch (sym) {
        case XKB_KEY_dead_grave:
            return U'`';
        case XKB_KEY_dead_acute:
            return U'\u00B4';
        case XKB_KEY_dead_circumflex:
            return U'^';
        case XKB_KEY_dead_tilde:
            return U'~';
        case XKB_KEY_dead_macron:
            return U'\u00AF';
        case XKB_KEY_dead_breve:
            return U'\u02D8';
        case XKB_KEY_dead_abovedot:
            return U'\u02D9';
        case XKB_KEY_dead_diaeresis:
            return U'\u00A8';
        case XKB_KEY_dead_abovering:
            return U'\u02DA';
        case XKB_KEY_dead_doubleacute:
            return U'\u02DD';
        case XKB_KEY_dead_caron:
            return U'\u02C7';
        case XKB_KEY_dead_cedilla:
            return U'\u00B8';
        case XKB_KEY_dead_ogonek:
            return U'\u02DB';
        default:
            // 0 means no dead key from this list; TableOfKeymap then asks for the key's ordinary
            // character.
            return 0;
    }
}

std::string Trim(std::string s) {
    const char* ws = " \t\r\n\"'";
    // For text made of these characters alone, or empty text, both searches give npos: the first
    // erase empties the string, and npos + 1 wraps to 0 for the second.
    s.erase(0, s.find_first_not_of(ws));
    s.erase(s.find_last_not_of(ws) + 1);
    return s;
}

std::string FirstOfList(const std::string& s) {
    // "de,us" gives "de"; without a comma npos takes the entire text.
    return Trim(s.substr(0, s.find(',')));
}

// Reads "KEY=value" lines of a shell-style or INI-style file.
std::string ReadSetting(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The first line with the key wins, in whatever section it stands. A commented-out
        // "#KEY=x" does not match, since the '#' is part of the compared name.
        if (Trim(line.substr(0, eq)) == key) return Trim(line.substr(eq + 1));
    }
    // A file that cannot be opened ends here too, so it looks the same as a missing key.
    return {};
}

// The session's layout and variant names: the XKB_DEFAULT_* variables are left to
// xkbcommon, then the desktop's keyboard settings (KDE), then the system's.
std::pair<std::string, std::string> DesktopLayoutNames() {
    // With empty names MakeXkbKeyboardLayout leaves its fields null, which is what lets xkbcommon
    // use the environment.
    if (const char* env = std::getenv("XKB_DEFAULT_LAYOUT"); env && *env) return {};
    std::string home;
    if (const char* cfg = std::getenv("XDG_CONFIG_HOME"); cfg && *cfg) {
        home = cfg;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        home = std::string(h) + "/.config";
    }
    if (!home.empty()) {
        std::string layout = FirstOfList(ReadSetting(home + "/kxkbrc", "LayoutList"));
        if (!layout.empty()) {
            // The two lists run in parallel, so their first entries belong together: "de,us" with
            // "nodeadkeys," gives de and nodeadkeys.
            return {layout, FirstOfList(ReadSetting(home + "/kxkbrc", "VariantList"))};
        }
    }
    std::string layout = FirstOfList(ReadSetting("/etc/default/keyboard", "XKBLAYOUT"));
    if (!layout.empty()) {
        return {layout, FirstOfList(ReadSetting("/etc/default/keyboard", "XKBVARIANT"))};
    }
    return {"us", ""};
}

// The characters of a compiled keymap in one of its layouts (groups), keys pressed alone.
std::unique_ptr<TableLayout> TableOfKeymap(xkb_keymap* keymap, xkb_layout_index_t group) {
    // The state takes its own reference to the keymap; the caller still has to release the one it
    // passed in.
    xkb_state* state = xkb_state_new(keymap);
    if (!state) return nullptr;
    // The group as locked: each key's own group wrapping applies.
    xkb_state_update_mask(state, 0, 0, 0, 0, 0, group);
    auto table = std::make_unique<TableLayout>();
    auto fill = [&](std::uint32_t scan) {
        std::uint32_t evdev = ScanCodeToEvdev(scan);
        if (!evdev) return;
        // XKB keycodes are evdev codes shifted up by 8: scan 0x10 is evdev 16 and keycode 24.
        xkb_keycode_t kc = evdev + 8;
        xkb_keysym_t sym = xkb_state_key_get_one_sym(state, kc);
        // Asked before the plain character, so a dead key is stored in its spacing form with the
        // flag set.
        if (char32_t dead = DeadKeySpacing(sym)) {
            table->Set(scan, {dead, true});
            return;
        }
        char32_t ch = xkb_state_key_get_utf32(state, kc);
        // Control characters, such as that of Escape, are stored as well; CharacterOf filters them
        // out through Printable.
        if (ch) table->Set(scan, {ch, false});
    };
    for (std::uint32_t s = 0x01; s < 0x80; ++s) fill(s);
    for (std::uint32_t s = 0xE001; s < 0xE080; ++s) fill(s);
    xkb_state_unref(state);
    return table;
}

std::mutex g_layoutMutex;
// Null until first asked for and again after a reset; CurrentKeyboardLayout fills it.
std::shared_ptr<const KeyboardLayout> g_layout;

}  // namespace

std::uint32_t ScanCodeToEvdev(std::uint32_t scanCode) {
    for (const auto& row : kScanEvdev) {
        if (row.scan == scanCode) return row.evdev;
    }
    // Up to 0x58 the two numberings agree, apart from the rows searched above.
    if (scanCode >= 0x01 && scanCode <= 0x58) return scanCode;
    return 0;
}

std::uint32_t EvdevToScanCode(std::uint32_t evdev) {
    for (const auto& row : kScanEvdev) {
        // Alt+SysRq and the extended form of right Shift are never what a key reports first.
        if (row.evdev == evdev && row.scan != 0x54 && row.scan != 0xE036) return row.scan;
    }
    // 0x54 is left out because that scan code stands for evdev 99, so evdev 84 has no scan code.
    // Evdev 54 does get here, its row being skipped above, and gives 0x36.
    if (evdev >= 0x01 && evdev <= 0x58 && evdev != 0x45 && evdev != 0x54) return evdev;
    return 0;
}

char32_t KeyCharToUpper(char32_t ch) {
    if (ch < 0x80) return (ch >= U'a' && ch <= U'z') ? ch - 0x20 : ch;
    // Made once, on the first non-ASCII character, and kept for the life of the process, so the
    // result does not depend on the locale the program has set. If it cannot be made, the
    // character comes back unchanged.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!utf8 || ch > 0x10FFFF) return ch;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(ch), utf8));
}

std::unique_ptr<KeyboardLayout> MakeUsKeyboardLayout() {
    return BuildUs();
}

std::unique_ptr<KeyboardLayout> MakeXkbKeyboardLayout(const std::string& layout,
                                                      const std::string& variant) {
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!ctx) return nullptr;
    xkb_context_set_log_level(ctx, XKB_LOG_LEVEL_CRITICAL);
    // xkbcommon fills in fields left null. The others point into the caller's strings, which
    // outlive the call below.
    xkb_rule_names names{};
    if (!layout.empty()) names.layout = layout.c_str();
    if (!variant.empty()) names.variant = variant.c_str();
    xkb_keymap* keymap = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // Group 0 is the first layout. The table is a copy, so keymap and context can be released
    // right after.
    std::unique_ptr<KeyboardLayout> table = keymap ? TableOfKeymap(keymap, 0) : nullptr;
    xkb_keymap_unref(keymap);
    xkb_context_unref(ctx);
    return table;
}

// ---------------------------------------------------------------- sources

namespace {

// The X server's core keyboard, on a connection of its own: the keymap and active group are
// read fresh for every ActiveLayout, and XKB's notices of group switches and new keymaps make
// the descriptor readable.
class X11LayoutSource : public KeyboardLayoutSource {
public:
    static std::unique_ptr<X11LayoutSource> Open() {
        xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
        // xcb_connect reports failure through the connection's error state, and a failed
        // connection still has to be released.
        if (!conn || xcb_connection_has_error(conn)) {
            if (conn) xcb_disconnect(conn);
            return nullptr;
        }
        // Receives the event code that XKB events arrive under; TakeChange compares against it.
        std::uint8_t firstEvent = 0;
        if (!xkb_x11_setup_xkb_extension(conn, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                         XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                         &firstEvent, nullptr)) {
            xcb_disconnect(conn);
            return nullptr;
        }
        // Negative when no core keyboard is found; ctx then stays null, and both failures share
        // one way out.
        const std::int32_t device = xkb_x11_get_core_keyboard_device_id(conn);
        xkb_context* ctx = device >= 0 ? xkb_context_new(XKB_CONTEXT_NO_FLAGS) : nullptr;
        if (!ctx) {
            xcb_disconnect(conn);
            return nullptr;
        }
        xkb_context_set_log_level(ctx, XKB_LOG_LEVEL_CRITICAL);
        const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                     XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                     XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                       XCB_XKB_MAP_PART_MODIFIER_MAP;
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        // State notices are limited to the group. Without this, pressing Shift or another modifier
        // would be reported too and look like a layout change.
        details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
        details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
        xcb_xkb_select_events_aux(conn, static_cast<xcb_xkb_device_spec_t>(device), events, 0, 0,
                                  mapParts, mapParts, &details);
        // xcb queues requests, so without the flush the server might not know of the selection
        // while someone already waits on the descriptor.
        xcb_flush(conn);
        // The new object takes over conn and ctx; the earlier ways out have released what they had
        // made.
        return std::unique_ptr<X11LayoutSource>(new X11LayoutSource(conn, ctx, device, firstEvent));
    }

    ~X11LayoutSource() override {
        xkb_context_unref(m_ctx);
        xcb_disconnect(m_conn);
    }

    std::shared_ptr<const KeyboardLayout> ActiveLayout() override {
        std::lock_guard lock(m_mutex);
        if (xcb_connection_has_error(m_conn)) return nullptr;
        xkb_keymap* keymap =
            xkb_x11_keymap_new_from_device(m_ctx, m_conn, m_device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap) return nullptr;
        // Stays 0, the first layout, when the keyboard's state cannot be read.
        xkb_layout_index_t group = 0;
        if (xkb_state* state = xkb_x11_state_new_from_device(keymap, m_conn, m_device)) {
            group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
            xkb_state_unref(state);
        }
        std::shared_ptr<const KeyboardLayout> table = TableOfKeymap(keymap, group);
        xkb_keymap_unref(keymap);
        return table;
    }

    int ChangeDescriptor() const override { return xcb_get_file_descriptor(m_conn); }

    bool TakeChange() override {
        bool changed = false;
        // Empties the queue, so several waiting notices give one true result. The mask takes off
        // the bit that marks events sent by another client. XKB events share one code, so one
        // comparison covers the three kinds selected in Open.
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
            // Only XKB's notices are asked for: a group switch or another keymap.
            if ((e->response_type & 0x7F) == m_firstEvent) changed = true;
            std::free(e);
        }
        return changed;
    }

private:
    X11LayoutSource(xcb_connection_t* conn, xkb_context* ctx, std::int32_t device,
                    std::uint8_t firstEvent)
        : m_conn(conn), m_ctx(ctx), m_device(device), m_firstEvent(firstEvent) {}

    std::mutex m_mutex;  // one keymap read at a time
    xcb_connection_t* m_conn;
    xkb_context* m_ctx;
    std::int32_t m_device;
    std::uint8_t m_firstEvent;
};

// The locale's layout: its country's code ("de_CH" is "ch"), else its language's.
std::shared_ptr<const KeyboardLayout> LayoutOfLocale(const std::string& locale) {
    // "de_CH.UTF-8" is cut to "de_CH" and gives the language "de" and the country "ch"; "ch" is
    // tried first, then "de". For "ja" the country is empty and is passed over.
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    const auto sep = name.find_first_of("_-");
    std::string language = name.substr(0, sep);
    std::string country = sep == std::string::npos ? std::string() : name.substr(sep + 1);
    for (auto* s : {&language, &country})
        for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // These locales say nothing about a keyboard; null sends SettingsLayoutSource on to the
    // desktop's settings.
    if (language.empty() || language == "c" || language == "posix") return nullptr;
    for (const std::string& candidate : {country, language}) {
        if (candidate.empty()) continue;
        // xkbcommon decides whether the name is a layout: one it cannot compile gives null, and
        // the next candidate is tried.
        if (auto table = MakeXkbKeyboardLayout(candidate, "")) return table;
    }
    return nullptr;
}

// Finds a layout without asking the X server: first by the locale last given to
// InputLocaleChanged, then by the names from DesktopLayoutNames.
class SettingsLayoutSource : public KeyboardLayoutSource {
public:
    std::shared_ptr<const KeyboardLayout> ActiveLayout() override {
        std::string locale;
        {
            // The locale is copied out so that compiling a keymap does not hold up
            // InputLocaleChanged.
            std::lock_guard lock(m_mutex);
            locale = m_locale;
        }
        if (!locale.empty())
            if (auto table = LayoutOfLocale(locale)) return table;
        auto [layout, variant] = DesktopLayoutNames();
        return MakeXkbKeyboardLayout(layout, variant);
    }
    void InputLocaleChanged(const std::string& locale) override {
        std::lock_guard lock(m_mutex);
        // Stored for the next ActiveLayout call; a layout already kept in g_layout is not touched.
        m_locale = locale;
    }

private:
    std::mutex m_mutex;
    std::string m_locale;
};

std::shared_ptr<KeyboardLayoutSource> g_source;
// The current layout was planted (SetCurrentKeyboardLayout): a new source leaves it in place
// until the next reload.
bool g_planted = false;

}  // namespace

std::unique_ptr<KeyboardLayoutSource> MakeX11KeyboardLayoutSource() {
    return X11LayoutSource::Open();
}

std::unique_ptr<KeyboardLayoutSource> MakeSettingsKeyboardLayoutSource() {
    return std::make_unique<SettingsLayoutSource>();
}

// The eventfd gives a switch the same shape as a notice on the X connection: SelectLayout adds to
// it and TakeChange reads it. If it cannot be created, m_fd is -1 and switches still work but go
// unreported.
SwitchableKeyboardLayoutSource::SwitchableKeyboardLayoutSource(
    std::vector<std::shared_ptr<const KeyboardLayout>> layouts)
    : m_layouts(std::move(layouts)), m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SwitchableKeyboardLayoutSource::~SwitchableKeyboardLayoutSource() {
    if (m_fd >= 0) close(m_fd);
}

void SwitchableKeyboardLayoutSource::SelectLayout(std::size_t index) {
    {
        std::lock_guard lock(m_mutex);
        // Set before the write below, so a thread woken by the descriptor finds the new index.
        m_active = index;
    }
    const std::uint64_t one = 1;
    if (m_fd >= 0 && write(m_fd, &one, sizeof one) != sizeof one) {
        // The counter is full of earlier changes: the change is seen all the same.
    }
}

std::shared_ptr<const KeyboardLayout> SwitchableKeyboardLayoutSource::ActiveLayout() {
    std::lock_guard lock(m_mutex);
    // SelectLayout takes an index past the list without complaint; it gives null here.
    return m_active < m_layouts.size() ? m_layouts[m_active] : nullptr;
}

bool SwitchableKeyboardLayoutSource::TakeChange() {
    std::uint64_t count = 0;
    // Reading an eventfd returns its count and sets it to 0, so three switches in a row give true
    // once and then false. With nothing waiting, the nonblocking read fails at once.
    return m_fd >= 0 && read(m_fd, &count, sizeof count) == sizeof count && count > 0;
}

std::shared_ptr<KeyboardLayoutSource> SetKeyboardLayoutSource(
    std::shared_ptr<KeyboardLayoutSource> source) {
    std::lock_guard<std::mutex> lock(g_layoutMutex);
    // The old source leaves through the return value, so its destructor does not run under the
    // lock here.
    std::swap(g_source, source);
    if (!g_planted) g_layout.reset();
    return source;
}

std::shared_ptr<const KeyboardLayout> CurrentKeyboardLayout() {
    std::lock_guard<std::mutex> lock(g_layoutMutex);
    // The source is asked with the lock held, so its ActiveLayout must not call the functions that
    // take g_layoutMutex: the mutex is not recursive.
    if (!g_layout) {
        if (!g_source) g_source = MakeSettingsKeyboardLayoutSource();
        g_layout = g_source->ActiveLayout();
        // The built-in table keeps the result from being null. It is kept like a layout from the
        // source, which is not asked again until a reset.
        if (!g_layout) g_layout = MakeUsKeyboardLayout();
    }
    return g_layout;
}

void SetCurrentKeyboardLayout(std::unique_ptr<KeyboardLayout> layout) {
    std::lock_guard<std::mutex> lock(g_layoutMutex);
    // Null clears the flag and the kept layout together, so the next CurrentKeyboardLayout asks
    // the source again. Layouts handed out earlier stay valid through their shared pointers.
    g_planted = layout != nullptr;
    g_layout = std::move(layout);
}

void ReloadKeyboardLayout() {
    SetCurrentKeyboardLayout(nullptr);
}
