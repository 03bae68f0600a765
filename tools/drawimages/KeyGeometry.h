#pragma once
// Where every key of the TalqK104 sits. The keyboard picture, its hover and pressed sheets, the
// key buttons of the skin and "Position/KBKey.json" are all made from this one table, so each
// button covers exactly the cap drawn for it. Plain data: the tests read it too.
//
// Places are in key units (one unit is the pitch of a letter key), measured from the top-left
// corner of the key area; KeyRect turns them into pixels of the picture.

namespace keygeom {

enum class Shape { Key, Knob, KnobTurn };

struct Key {
    const char* control;  // the button's name in the skin and the position file
    int code;             // the key's own code (its HID usage); 0 for the knob's turns
    double x, y, w, h;    // key units
    const char* legend;   // main legend, drawn top-left ("\n" breaks the line)
    const char* sub;      // second legend, drawn bottom-left (shifted symbol or Fn function)
    Shape shape;
};

// Where a table is drawn: pixels per key unit, the key area's top-left corner and the gap
// between two neighbouring caps.
struct Layout {
    double unit;
    int originX, originY;
    int gap;
};

// The keyboard picture of the key page, and the smaller soft keyboard of the key-assignment
// panel.
inline constexpr int kPictureWidth = 660;
inline constexpr int kPictureHeight = 222;
inline constexpr Layout kPicture{28.0, 15, 24, 3};
inline constexpr int kSoftWidth = 560;
inline constexpr int kSoftHeight = 178;
inline constexpr Layout kSoft{24.0, 10, 16, 3};

struct PixelRect {
    int x, y, w, h;
};

constexpr int Round(double v) {
    return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5);
}

// The cap of a key in pixels of a layout: the button's rectangle.
constexpr PixelRect KeyRect(const Key& k, const Layout& l = kPicture) {
    const int left = l.originX + Round(k.x * l.unit);
    const int top = l.originY + Round(k.y * l.unit);
    const int right = l.originX + Round((k.x + k.w) * l.unit) - l.gap;
    const int bottom = l.originY + Round((k.y + k.h) * l.unit) - l.gap;
    return {left, top, right - left, bottom - top};
}

#define KEY(n, c, x, y, w, h, l, s) {"btn_KBKey_" n, c, x, y, w, h, l, s, Shape::Key}

// Rows: function row at 0, the five main rows from 1.25 down; the navigation cluster starts at
// 15.25, the number pad at 18.5. The knob (pressed: mute, turned: the knob keys) sits over the
// number pad.
inline constexpr Key kKeys[] = {
    // function row
    KEY("Esc", 0x29, 0, 0, 1, 1, "Esc", ""),
    KEY("F1", 0x3A, 2, 0, 1, 1, "F1", ""),
    KEY("F2", 0x3B, 3, 0, 1, 1, "F2", ""),
    KEY("F3", 0x3C, 4, 0, 1, 1, "F3", ""),
    KEY("F4", 0x3D, 5, 0, 1, 1, "F4", ""),
    KEY("F5", 0x3E, 6.5, 0, 1, 1, "F5", ""),
    KEY("F6", 0x3F, 7.5, 0, 1, 1, "F6", ""),
    KEY("F7", 0x40, 8.5, 0, 1, 1, "F7", ""),
    KEY("F8", 0x41, 9.5, 0, 1, 1, "F8", ""),
    KEY("F9", 0x42, 11, 0, 1, 1, "F9", ""),
    KEY("F10", 0x43, 12, 0, 1, 1, "F10", ""),
    KEY("F11", 0x44, 13, 0, 1, 1, "F11", ""),
    KEY("F12", 0x45, 14, 0, 1, 1, "F12", ""),
    KEY("PrintSc", 0x46, 15.25, 0, 1, 1, "PrtSc", ""),
    KEY("Scroll", 0x47, 16.25, 0, 1, 1, "ScrLk", ""),
    KEY("Pause", 0x48, 17.25, 0, 1, 1, "Pause", ""),
    // number row
    KEY("Wave", 0x35, 0, 1.25, 1, 1, "`", "~"),
    KEY("1", 0x1E, 1, 1.25, 1, 1, "1", "!"),
    KEY("2", 0x1F, 2, 1.25, 1, 1, "2", "@"),
    KEY("3", 0x20, 3, 1.25, 1, 1, "3", "#"),
    KEY("4", 0x21, 4, 1.25, 1, 1, "4", "$"),
    KEY("5", 0x22, 5, 1.25, 1, 1, "5", "%"),
    KEY("6", 0x23, 6, 1.25, 1, 1, "6", "^"),
    KEY("7", 0x24, 7, 1.25, 1, 1, "7", "&"),
    KEY("8", 0x25, 8, 1.25, 1, 1, "8", "*"),
    KEY("9", 0x26, 9, 1.25, 1, 1, "9", "("),
    KEY("0", 0x27, 10, 1.25, 1, 1, "0", ")"),
    KEY("UnderLine", 0x2D, 11, 1.25, 1, 1, "-", "_"),
    KEY("AddEqual", 0x2E, 12, 1.25, 1, 1, "=", "+"),
    KEY("Back", 0x2A, 13, 1.25, 2, 1, "Backspace", ""),
    KEY("Insert", 0x49, 15.25, 1.25, 1, 1, "Ins", ""),
    KEY("Home", 0x4A, 16.25, 1.25, 1, 1, "Home", ""),
    KEY("Pgup", 0x4B, 17.25, 1.25, 1, 1, "PgUp", ""),
    KEY("NumLock", 0x53, 18.5, 1.25, 1, 1, "Num", ""),
    KEY("KeyPadDivide", 0x54, 19.5, 1.25, 1, 1, "/", ""),
    KEY("KeyPadMulti", 0x55, 20.5, 1.25, 1, 1, "*", ""),
    KEY("KeyPadSub", 0x56, 21.5, 1.25, 1, 1, "-", ""),
    // top letter row
    KEY("Tab", 0x2B, 0, 2.25, 1.5, 1, "Tab", ""),
    KEY("Q", 0x14, 1.5, 2.25, 1, 1, "Q", ""),
    KEY("W", 0x1A, 2.5, 2.25, 1, 1, "W", ""),
    KEY("E", 0x08, 3.5, 2.25, 1, 1, "E", ""),
    KEY("R", 0x15, 4.5, 2.25, 1, 1, "R", ""),
    KEY("T", 0x17, 5.5, 2.25, 1, 1, "T", ""),
    KEY("Y", 0x1C, 6.5, 2.25, 1, 1, "Y", ""),
    KEY("U", 0x18, 7.5, 2.25, 1, 1, "U", ""),
    KEY("I", 0x0C, 8.5, 2.25, 1, 1, "I", ""),
    KEY("O", 0x12, 9.5, 2.25, 1, 1, "O", ""),
    KEY("P", 0x13, 10.5, 2.25, 1, 1, "P", ""),
    KEY("LBrace", 0x2F, 11.5, 2.25, 1, 1, "[", "{"),
    KEY("RBrace", 0x30, 12.5, 2.25, 1, 1, "]", "}"),
    KEY("Vertical", 0x31, 13.5, 2.25, 1.5, 1, "\\", "|"),
    KEY("Delete", 0x4C, 15.25, 2.25, 1, 1, "Del", ""),
    KEY("End", 0x4D, 16.25, 2.25, 1, 1, "End", ""),
    KEY("Pgdn", 0x4E, 17.25, 2.25, 1, 1, "PgDn", ""),
    KEY("KeyPad7", 0x5F, 18.5, 2.25, 1, 1, "7", ""),
    KEY("KeyPad8", 0x60, 19.5, 2.25, 1, 1, "8", "\xE2\x86\x91"),
    KEY("KeyPad9", 0x61, 20.5, 2.25, 1, 1, "9", ""),
    KEY("KeyPadAdd", 0x57, 21.5, 2.25, 1, 2, "+", ""),
    // home row
    KEY("Caps", 0x39, 0, 3.25, 1.75, 1, "Caps", ""),
    KEY("A", 0x04, 1.75, 3.25, 1, 1, "A", ""),
    KEY("S", 0x16, 2.75, 3.25, 1, 1, "S", ""),
    KEY("D", 0x07, 3.75, 3.25, 1, 1, "D", ""),
    KEY("F", 0x09, 4.75, 3.25, 1, 1, "F", ""),
    KEY("G", 0x0A, 5.75, 3.25, 1, 1, "G", ""),
    KEY("H", 0x0B, 6.75, 3.25, 1, 1, "H", ""),
    KEY("J", 0x0D, 7.75, 3.25, 1, 1, "J", ""),
    KEY("K", 0x0E, 8.75, 3.25, 1, 1, "K", ""),
    KEY("L", 0x0F, 9.75, 3.25, 1, 1, "L", ""),
    KEY("Semi", 0x33, 10.75, 3.25, 1, 1, ";", ":"),
    KEY("Quo", 0x34, 11.75, 3.25, 1, 1, "'", "\""),
    KEY("Enter", 0x28, 12.75, 3.25, 2.25, 1, "Enter", ""),
    KEY("KeyPad4", 0x5C, 18.5, 3.25, 1, 1, "4", "\xE2\x86\x90"),
    KEY("KeyPad5", 0x5D, 19.5, 3.25, 1, 1, "5", ""),
    KEY("KeyPad6", 0x5E, 20.5, 3.25, 1, 1, "6", "\xE2\x86\x92"),
    // bottom letter row
    KEY("LShift", 0xE1, 0, 4.25, 2.25, 1, "Shift", ""),
    KEY("Z", 0x1D, 2.25, 4.25, 1, 1, "Z", ""),
    KEY("X", 0x1B, 3.25, 4.25, 1, 1, "X", ""),
    KEY("C", 0x06, 4.25, 4.25, 1, 1, "C", ""),
    KEY("V", 0x19, 5.25, 4.25, 1, 1, "V", ""),
    KEY("B", 0x05, 6.25, 4.25, 1, 1, "B", ""),
    KEY("N", 0x11, 7.25, 4.25, 1, 1, "N", ""),
    KEY("M", 0x10, 8.25, 4.25, 1, 1, "M", ""),
    KEY("LAngle", 0x36, 9.25, 4.25, 1, 1, ",", "<"),
    KEY("RAngle", 0x37, 10.25, 4.25, 1, 1, ".", ">"),
    KEY("Question", 0x38, 11.25, 4.25, 1, 1, "/", "?"),
    KEY("RShift", 0xE5, 12.25, 4.25, 2.75, 1, "Shift", ""),
    KEY("Up", 0x52, 16.25, 4.25, 1, 1, "\xE2\x86\x91", ""),
    KEY("KeyPad1", 0x59, 18.5, 4.25, 1, 1, "1", ""),
    KEY("KeyPad2", 0x5A, 19.5, 4.25, 1, 1, "2", "\xE2\x86\x93"),
    KEY("KeyPad3", 0x5B, 20.5, 4.25, 1, 1, "3", ""),
    KEY("KeyPadEnter", 0x58, 21.5, 4.25, 1, 2, "Ent", ""),
    // space row
    KEY("LCtrl", 0xE0, 0, 5.25, 1.25, 1, "Ctrl", ""),
    KEY("LWin", 0xE3, 1.25, 5.25, 1.25, 1, "Win", ""),
    KEY("LAlt", 0xE2, 2.5, 5.25, 1.25, 1, "Alt", ""),
    KEY("Space", 0x2C, 3.75, 5.25, 6.25, 1, "", ""),
    KEY("RAlt", 0xE6, 10, 5.25, 1, 1, "Alt", ""),
    KEY("RWin", 0xE7, 11, 5.25, 1, 1, "Win", ""),
    KEY("Fn", 0xF1, 12, 5.25, 1, 1, "Fn", ""),
    KEY("App", 0x65, 13, 5.25, 1, 1, "Menu", ""),
    KEY("RCtrl", 0xE4, 14, 5.25, 1, 1, "Ctrl", ""),
    KEY("Left", 0x50, 15.25, 5.25, 1, 1, "\xE2\x86\x90", ""),
    KEY("Down", 0x51, 16.25, 5.25, 1, 1, "\xE2\x86\x93", ""),
    KEY("Right", 0x4F, 17.25, 5.25, 1, 1, "\xE2\x86\x92", ""),
    KEY("KeyPad0", 0x62, 18.5, 5.25, 2, 1, "0", "Ins"),
    KEY("KeyPadPoint", 0x63, 20.5, 5.25, 1, 1, ".", ""),
    // the knob: turned down, pressed, turned up
    {"btn_KB_Scr_Dn", 0, 18.5, 0, 1.25, 1, "\xE2\x9F\xB2", "", Shape::KnobTurn},
    // The press is the key 0x7F of the matrix; its factory function is the consumer Mute (0x12F).
    {"btn_KBKey_Mute", 0x7F, 19.875, -0.125, 1.25, 1.25, "", "", Shape::Knob},
    {"btn_KB_Scr_Up", 0, 21.25, 0, 1.25, 1, "\xE2\x9F\xB3", "", Shape::KnobTurn},
};

#undef KEY

inline constexpr int kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

// The small keys of the key-assignment panel: functions no key of the keyboard carries, each
// named as the panel's items are ("ItemValue0x%02X_" + the key-name table's short name).
// The media keys of the panel: pictures without words (KeyboardPage.cpp draws each code's
// symbol), named by the language in their tips.
struct SmallKey {
    int code;
    const char* name;
};
inline constexpr SmallKey kSmallKeys[] = {
    {0xCD, "PlayPause"}, {0xB6, "Previous"},   {0xB5, "Next"},          {0xB7, "Stop"},
    {0x12F, "Mute"},     {0xE9, "VolAdd"},     {0xEA, "VolSub"},        {0x183, "Player"},
    {0x18A, "Mail"},     {0x192, "Calculator"}, {0x194, "MyComputer"}, {0x223, "Browser"},
};
inline constexpr int kSmallKeyCount = sizeof(kSmallKeys) / sizeof(kSmallKeys[0]);
inline constexpr int kSmallKeySize = 40;
inline constexpr int kSmallKeyPitch = 44;
inline constexpr int kSmallWidth = kSmallKeyCount * kSmallKeyPitch;
inline constexpr int kSmallHeight = kSmallKeySize;

}  // namespace keygeom
