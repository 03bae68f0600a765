#pragma once
// The character a key types on its own in the user's keyboard layout, for naming keys in
// lists. The default layout follows the desktop's settings through xkbcommon and falls back
// to US English; tests install a fixed US layout.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

// The layout used for key names. Built on first use from the desktop's settings; callers
// keep it alive while they use it, so a layout change elsewhere cannot pull it away.
std::shared_ptr<const KeyboardLayout> CurrentKeyboardLayout();
// Replaces the current layout (tests; nullptr returns to the desktop's layout).
void SetCurrentKeyboardLayout(std::unique_ptr<KeyboardLayout> layout);
// Drops the current layout so the next use reads the desktop's settings again (for a layout
// change of the session).
void ReloadKeyboardLayout();

// Set-1 scan code (0xE000 + code for extended keys) to the evdev key code, 0 when unknown.
std::uint32_t ScanCodeToEvdev(std::uint32_t scanCode);
// evdev key code to the set-1 scan code a Windows hook would report for that key (0 when
// there is none): what recording and key capture turn native key events into.
std::uint32_t EvdevToScanCode(std::uint32_t evdev);
// Upper case of one character, beyond ASCII too.
char32_t KeyCharToUpper(char32_t ch);
