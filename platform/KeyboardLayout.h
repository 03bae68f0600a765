#pragma once
// The character a key types on its own in the user's keyboard layout, for naming keys in
// lists. The layout follows the one in use (the X server's active group, or the desktop's
// settings) through xkbcommon and falls back to US English; tests install a fixed US layout.
#include <cstdint>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class KeyboardLayout {
public:
    // What a key gives with no modifier and no lock.
    struct KeyChar {
        char32_t ch = 0;
        bool dead = false;  // a dead key; ch is its spacing form
    };
    virtual ~KeyboardLayout() = default;
    // scanCode is a PC set-1 make code, extended keys as 0xE000 + code. Nothing for keys that
    // type no printable character.
    virtual std::optional<KeyChar> CharacterOf(std::uint32_t scanCode) const = 0;
};

// A fixed US English layout.
std::unique_ptr<KeyboardLayout> MakeUsKeyboardLayout();
// An xkbcommon layout of the given names (empty: xkbcommon's defaults, which honour the
// XKB_DEFAULT_* variables); nullptr when the keymap cannot be compiled.
std::unique_ptr<KeyboardLayout> MakeXkbKeyboardLayout(const std::string& layout,
                                                      const std::string& variant);

// Where the layout in use comes from. The window toolkit installs the source that fits the
// display it runs on and watches ChangeDescriptor; without one, the desktop's settings are read.
// ActiveLayout may be called from any thread; the other calls come from one thread.
class KeyboardLayoutSource {
public:
    virtual ~KeyboardLayoutSource() = default;
    // The layout the user types with now; nullptr when the source cannot tell.
    virtual std::shared_ptr<const KeyboardLayout> ActiveLayout() = 0;
    // A descriptor that turns readable when the layout in use may have changed; -1 for none.
    virtual int ChangeDescriptor() const { return -1; }
    // Takes in what ChangeDescriptor holds; true when the layout in use has changed.
    virtual bool TakeChange() { return false; }
    // The desktop's input method now types for locale (such as "de_DE"): a source that cannot
    // see the keyboard itself may follow it.
    virtual void InputLocaleChanged(const std::string& locale) { (void)locale; }
};

// The layout of the X server's core keyboard in its active group (xkbcommon-x11), following
// group switches and new keymaps; nullptr when no X display with the XKB extension answers.
std::unique_ptr<KeyboardLayoutSource> MakeX11KeyboardLayoutSource();
// The desktop's settings: XKB_DEFAULT_LAYOUT/XKB_DEFAULT_VARIANT, KDE's keyboard settings,
// /etc/default/keyboard, else US English; once the input method names a locale, the layout of
// that locale's country (or language) where xkbcommon knows one.
std::unique_ptr<KeyboardLayoutSource> MakeSettingsKeyboardLayoutSource();

// A fixed set of layouts of which one is active, switched by SelectLayout as a user switches
// the layouts of a desktop (tests use it to change layouts without a desktop).
class SwitchableKeyboardLayoutSource : public KeyboardLayoutSource {
public:
    explicit SwitchableKeyboardLayoutSource(std::vector<std::shared_ptr<const KeyboardLayout>> layouts);
    ~SwitchableKeyboardLayoutSource() override;
    SwitchableKeyboardLayoutSource(const SwitchableKeyboardLayoutSource&) = delete;
    SwitchableKeyboardLayoutSource& operator=(const SwitchableKeyboardLayoutSource&) = delete;
    // Makes layout index the active one and signals the change (any thread).
    void SelectLayout(std::size_t index);
    std::shared_ptr<const KeyboardLayout> ActiveLayout() override;
    int ChangeDescriptor() const override { return m_fd; }
    bool TakeChange() override;

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<const KeyboardLayout>> m_layouts;
    std::size_t m_active = 0;
    int m_fd = -1;
};

// Installs the source the layout is read from (nullptr: the desktop's settings) and drops the
// current layout, unless SetCurrentKeyboardLayout planted it. Returns the source installed before.
std::shared_ptr<KeyboardLayoutSource> SetKeyboardLayoutSource(std::shared_ptr<KeyboardLayoutSource> source);

// The layout used for key names. Built on first use from the installed source; callers keep it
// alive while they use it, so a layout change elsewhere cannot pull it away.
std::shared_ptr<const KeyboardLayout> CurrentKeyboardLayout();
// Replaces the current layout until the next reload (tests; nullptr reads the source again).
void SetCurrentKeyboardLayout(std::unique_ptr<KeyboardLayout> layout);
// Drops the current layout so the next use asks the source again (the layout in use changed).
void ReloadKeyboardLayout();

// Set-1 scan code (0xE000 + code for extended keys) to the evdev key code, 0 when unknown.
std::uint32_t ScanCodeToEvdev(std::uint32_t scanCode);
// evdev key code to the set-1 scan code a Windows hook would report for that key (0 when
// there is none): what recording and key capture turn native key events into.
std::uint32_t EvdevToScanCode(std::uint32_t evdev);
// Upper case of one character, beyond ASCII too.
char32_t KeyCharToUpper(char32_t ch);
