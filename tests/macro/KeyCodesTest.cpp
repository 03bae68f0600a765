/*
 * Checks the conversions between scan codes, HID usages and evdev codes, and the key names and
 * layouts built on them. The conversion tests compare tables of pairs and then walk whole code
 * ranges there and back. The name tests first put a layout in force, which ScanCodeToKeyName then
 * reads. That layout is shared by the whole process, so a test that installs another one puts the
 * US table back before it ends. The xkb tests skip themselves where no keymap can be built.
 */
#include "macro/KeyCodes.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/KeyboardLayout.h"
#include "tests/macro/MacroTestSupport.h"

namespace {

struct ScanUsageCase {
    // Wider than a byte because extended keys carry 0xE0 in the second byte: 0x1C is the main
    // Enter, 0xE01C the one on the keypad.
    std::uint32_t scan;
    // 0xFF is the expected answer for a scan code that has no usage.
    std::uint8_t usage;
};

// Pairs that share a low byte show that the prefix counts: 0x1C gives 0x28 but 0xE01C gives 0x58.
// The last row, 0x11E, must give 0xFF and not the 0x04 of 0x1E, so the lookup may not cut its
// input down to a byte.
TEST(KeyCodes, ScanCodeToUsage) {
    const ScanUsageCase cases[] = {
        {0x01, 0x29},
        {0x02, 0x1E},
        {0x0B, 0x27},
        {0x0C, 0x2D},
        {0x0E, 0x2A},
        {0x0F, 0x2B},
        {0x10, 0x14},
        {0x19, 0x13},
        {0x1C, 0x28},
        {0x1D, 0xE0},
        {0x1E, 0x04},
        {0x26, 0x0F},
        {0x29, 0x35},
        {0x2A, 0xE1},
        {0x2B, 0x31},
        {0x2C, 0x1D},
        {0x32, 0x10},
        {0x35, 0x38},
        {0x37, 0x55},
        {0x38, 0xE2},
        {0x39, 0x2C},
        {0x3A, 0x39},
        {0x3B, 0x3A},
        {0x44, 0x43},
        {0x45, 0x48},
        {0x46, 0x47},
        {0x47, 0x5F},
        {0x4A, 0x56},
        {0x4E, 0x57},
        {0x52, 0x62},
        {0x53, 0x63},
        {0x56, 0x64},
        {0x57, 0x44},
        {0x58, 0x45},
        {0x73, 0x87},
        {0x7E, 0x85},
        {0xF0, 0xF1},
        {0xF1, 0xF3},
        {0xF2, 0xF2},
        {0xE01C, 0x58},
        {0xE035, 0x54},
        {0xE01D, 0xE4},
        {0xE036, 0xE5},
        {0x36, 0xE5},  // right Shift as it is reported, not extended
        {0xE038, 0xE6},
        {0xE05B, 0xE3},
        {0xE05C, 0xE7},
        {0xE05D, 0x65},
        {0xE037, 0x46},
        {0xE045, 0x53},
        {0xE047, 0x4A},
        {0xE049, 0x4B},
        {0xE04F, 0x4D},
        {0xE051, 0x4E},
        {0xE052, 0x49},
        {0xE053, 0x4C},
        {0xE048, 0x52},
        {0xE04B, 0x50},
        {0xE04D, 0x4F},
        {0xE050, 0x51},
        // Codes without a usage.
        {0x54, 0xFF},
        {0x55, 0xFF},
        {0x00, 0xFF},
        {0xE02A, 0xFF},
        {0xE000, 0xFF},
        {0x1E + 0x100, 0xFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanCodeToHidUsage(c.scan), c.usage) << std::hex << "scan 0x" << c.scan;
    }
}

// Here the input does count by its low byte alone: 0x104 gives the same 0x1E as 0x04, unlike the
// scan code direction, which rejects 0x11E. Usages 0x31 and 0x32 both lead to 0x2B, so the mapping
// is not one to one.
TEST(KeyCodes, UsageToScanCode) {
    const struct {
        std::uint32_t usage;
        // 255 means that the usage has no scan code.
        std::int32_t scan;
    } cases[] = {
        {0x04, 0x1E},   {0x104, 0x1E},  {0x29, 0x01},   {0x31, 0x2B},   {0x32, 0x2B},
        {0x48, 0x45},   {0x53, 0xE045}, {0x46, 0xE037}, {0x52, 0xE048}, {0xE4, 0xE01D},
        {0xE5, 0xE036}, {0x65, 0xE05D}, {0xF1, 0xF0},   {0xF2, 0xF2},   {0xF3, 0xF1},
        {0xF4, 255},    {0xF5, 255},    {0x00, 255},    {0xFF, 255},    {0x66, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HidUsageToScanCode(c.usage), c.scan) << std::hex << "usage 0x" << c.usage;
    }
}

TEST(KeyCodes, EveryUsageWithAScanCodeConvertsBack) {
    for (std::uint32_t usage = 0; usage < 256; ++usage) {
        const std::int32_t scan = HidUsageToScanCode(usage);
        // Usage 0x32 cannot come back: it shares scan code 0x2B with 0x31, and 0x2B converts to
        // 0x31.
        if (scan == 255 || usage == 0x32) continue;
        EXPECT_EQ(ScanCodeToHidUsage(static_cast<std::uint32_t>(scan)), usage)
            << std::hex << "usage 0x" << usage;
    }
}

TEST(KeyCodes, NamesOnUsLayout) {
    // The names of printing keys depend on the layout in force, so the table they are written for
    // is installed here and not left to test order.
    SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
    const struct {
        std::uint32_t scan;
        const wchar_t* name;
    } cases[] = {
        // Printing keys: the layout's character in upper case.
        {0x1E, L"A"},
        {0x2C, L"Z"},
        {0x02, L"1"},
        {0x0C, L"-"},
        {0x1A, L"["},
        {0x27, L";"},
        {0x28, L"'"},
        {0x29, L"`"},
        {0x2B, L"\\"},
        {0x33, L","},
        {0x35, L"/"},
        {0xE035, L"/"},
        // Keys that type a character but keep their fixed name.
        {0x01, L"Escape"},
        {0x0E, L"BackSpace"},
        {0x0F, L"Tab"},
        {0x1C, L"Enter"},
        {0x37, L"Num *"},
        {0x39, L"Space"},
        {0x46, L"Scroll Lock"},
        {0x4A, L"Num -"},
        {0x4E, L"Num +"},
        {0xE037, L"Print Screen"},
        // Keys without a character.
        {0x1D, L"L-Ctrl"},
        {0x2A, L"L-Shift"},
        {0x38, L"LAlt-Option"},
        {0x3A, L"Caps Lock"},
        {0x3B, L"F1"},
        {0x44, L"F10"},
        {0x57, L"F11"},
        {0x58, L"F12"},
        {0x45, L"Pause"},
        {0x47, L"Num 7"},
        {0x52, L"Num 0"},
        {0x53, L"Num ."},
        {0x7E, L"Num ."},
        {0xE01C, L"Num Enter"},
        {0xE01D, L"R-Ctrl"},
        {0xE036, L"R-Shift"},
        {0x36, L"R-Shift"},
        {0xE038, L"RAlt-Option"},
        {0xE045, L"Num Lock"},
        {0xE047, L"Home"},
        {0xE048, L"↑"},
        {0xE04B, L"←"},
        {0xE04D, L"→"},
        {0xE050, L"↓"},
        {0xE049, L"Page Up"},
        {0xE051, L"Page Down"},
        {0xE04F, L"End"},
        {0xE052, L"Insert"},
        {0xE053, L"Delete"},
        {0xE05B, L"Win-Command"},
        {0xE05C, L"R-Win"},
        {0xE05D, L"App"},
        {0xF0, L"Left Click"},
        {0xF1, L"Right Click"},
        {0xF2, L"Middle Click"},
        // Unknown codes.
        {0x54, L"Unknown Key"},
        {0xFF, L"Unknown Key"},
        {0xE099, L"Unknown Key"},
        {0x12345, L"Unknown Key"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanCodeToKeyName(c.scan), c.name) << std::hex << "scan 0x" << c.scan;
    }
}

// A layout that types something else for every key shows its own names, except where the
// fixed name wins.
class OtherLayout : public KeyboardLayout {
public:
    // An empty result sends the name lookup on to the fixed names: 0x35 has one and shows as "/",
    // while 0x10 has none and ends as "Unknown Key". The space for 0x39 is there to lose against
    // the fixed name "Space".
    std::optional<KeyChar> CharacterOf(std::uint32_t scanCode) const override {
        if (scanCode == 0x1E) return KeyChar{U'q', false};
        if (scanCode == 0x39) return KeyChar{U' ', false};
        if (scanCode == 0x1A) return KeyChar{U'ü', false};
        // The second member marks a dead key; the character beside it is the spacing form, which
        // is what the key name shows.
        if (scanCode == 0x29) return KeyChar{U'^', true};
        return std::nullopt;
    }
};

TEST(KeyCodes, NamesFollowTheInstalledLayout) {
    SetCurrentKeyboardLayout(std::make_unique<OtherLayout>());
    EXPECT_EQ(ScanCodeToKeyName(0x1E), L"Q");
    EXPECT_EQ(ScanCodeToKeyName(0x1A), L"Ü");  // upper case beyond ASCII
    EXPECT_EQ(ScanCodeToKeyName(0x29), L"^");  // a dead key names its spacing form
    EXPECT_EQ(ScanCodeToKeyName(0x39), L"Space");
    EXPECT_EQ(ScanCodeToKeyName(0x35), L"/");  // fixed name where the layout has none
    // The scan code itself is known, with usage 0x14, but neither this layout nor the fixed names
    // have anything to show for it.
    EXPECT_EQ(ScanCodeToKeyName(0x10), L"Unknown Key");
    // The layout outlives the test, so leaving this one in force would change the key names that
    // later tests see.
    SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
}

// The xkbcommon layouts read the key under each scan code; a wrong scan-to-evdev mapping
// shows up as the wrong letter.
TEST(KeyboardLayoutXkb, UsAndGermanKeymaps) {
    auto us = MakeXkbKeyboardLayout("us", "");
    // A null layout means that the keymap could not be built, which says nothing about the mapping
    // under test, so the test is skipped and not failed.
    if (!us) GTEST_SKIP() << "no xkb keymap data on this system";
    auto usTable = MakeUsKeyboardLayout();
    for (std::uint32_t scan : {0x02u, 0x0Cu, 0x10u, 0x15u, 0x1Au, 0x1Eu, 0x27u, 0x28u, 0x29u, 0x2Bu,
                               0x2Cu, 0x35u, 0x39u, 0xE035u}) {
        auto a = us->CharacterOf(scan);
        auto b = usTable->CharacterOf(scan);
        // Both optionals must hold a value before they are dereferenced below, hence an assertion
        // that ends the test.
        ASSERT_TRUE(a && b) << std::hex << scan;
        EXPECT_EQ(a->ch, b->ch) << std::hex << scan;
    }
    // Keys whose keysym maps to a control character or nothing give no character.
    for (std::uint32_t scan :
         {0x01u, 0x0Eu, 0x0Fu, 0x1Cu, 0x1Du, 0x3Bu, 0x47u, 0x53u, 0xE053u, 0xE048u, 0xE01Cu}) {
        EXPECT_FALSE(us->CharacterOf(scan)) << std::hex << scan;
    }
    auto de = MakeXkbKeyboardLayout("de", "");
    // The US keymap has loaded by now, so the keymap data is present and a missing German layout
    // is a real failure.
    ASSERT_TRUE(de);
    // German swaps these two keys against US: 0x15 types z and 0x2C types y. A layout that
    // silently fell back to US would fail here.
    EXPECT_EQ(de->CharacterOf(0x15)->ch, U'z');
    EXPECT_EQ(de->CharacterOf(0x2C)->ch, U'y');
    EXPECT_EQ(de->CharacterOf(0x1A)->ch, U'ü');
    auto circumflex = de->CharacterOf(0x29);
    ASSERT_TRUE(circumflex);
    EXPECT_TRUE(circumflex->dead);
    EXPECT_EQ(circumflex->ch, U'^');
}

// Sets or clears an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before the variable changes, because the pointer
        // from getenv need not stay valid after setenv or unsetenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was not set before is removed again and not set to an empty string, since
    // programs can tell the two apart.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(KeyboardLayoutXkb, FollowsTheDesktopSettings) {
    if (!MakeXkbKeyboardLayout("de", "")) GTEST_SKIP() << "no xkb keymap data on this system";
    TempDir cfg;
    ASSERT_TRUE(WriteFileAtomic(cfg / "kxkbrc", "[Layout]\nLayoutList=de,us\nVariantList=,\n"));
    {
        // With the variable removed, a value from the environment of the test run cannot decide
        // the layout in place of the kxkbrc written above.
        ScopedEnv noDefault("XKB_DEFAULT_LAYOUT", nullptr);
        ScopedEnv config("XDG_CONFIG_HOME", cfg.path().c_str());
        // The reload has to come after both variables are set and before the block ends, because
        // the destructors then put the old environment back. The first entry of LayoutList, de, is
        // expected to win, which gives Z on 0x15.
        ReloadKeyboardLayout();
        EXPECT_EQ(ScanCodeToKeyName(0x15), L"Z");
        EXPECT_EQ(ScanCodeToKeyName(0x2C), L"Y");
        EXPECT_EQ(ScanCodeToKeyName(0x39), L"Space");
    }
    SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
}

// Where the input method names a locale, the desktop's settings give way to its layout: its
// country's where xkbcommon knows one, else its language's; an unknown or neutral locale
// leaves the settings in force.
TEST(KeyboardLayoutXkb, FollowsTheInputLocale) {
    if (!MakeXkbKeyboardLayout("de", "")) GTEST_SKIP() << "no xkb keymap data on this system";
    // This is the setting that shows through when the locale selects nothing: the rows for C and
    // xx_QQ expect the US names Y and Q.
    ScopedEnv layout("XKB_DEFAULT_LAYOUT", "us");
    // Two keys are enough to tell the layouts apart: German differs from US on 0x15 and French on
    // 0x10. The row fr_FR.UTF-8 also shows that an encoding suffix does no harm, and plain de that
    // a language without a country is enough.
    const struct {
        const char* locale;
        const wchar_t* keyRightOfT;  // scan code 0x15
        const wchar_t* keyRightOfTab;  // scan code 0x10
    } cases[] = {
        {"de_DE", L"Z", L"Q"},       {"fr_FR.UTF-8", L"Y", L"A"}, {"de", L"Z", L"Q"},
        {"en_US", L"Y", L"Q"},       {"C", L"Y", L"Q"},           {"xx_QQ", L"Y", L"Q"},
    };
    for (const auto& c : cases) {
        // A new source for each row keeps the locale of the previous row from carrying over.
        std::shared_ptr<KeyboardLayoutSource> source = MakeSettingsKeyboardLayoutSource();
        source->InputLocaleChanged(c.locale);
        SetKeyboardLayoutSource(source);
        ReloadKeyboardLayout();
        EXPECT_EQ(ScanCodeToKeyName(0x15), c.keyRightOfT) << c.locale;
        EXPECT_EQ(ScanCodeToKeyName(0x10), c.keyRightOfTab) << c.locale;
    }
    // The source is taken out before the US table goes back in, so the last locale has no further
    // say in later tests.
    SetKeyboardLayoutSource(nullptr);
    SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
}

// A switchable source signals each switch on its descriptor once, and gives the layout chosen.
TEST(KeyboardLayout, SwitchableSourceSignalsEachSwitch) {
    auto other = std::make_shared<OtherLayout>();
    SwitchableKeyboardLayoutSource source({MakeUsKeyboardLayout(), other});
    ASSERT_GE(source.ChangeDescriptor(), 0);
    EXPECT_FALSE(source.TakeChange());
    EXPECT_NE(source.ActiveLayout(), other);
    source.SelectLayout(1);
    // Two selections before a take count as one pending change: the first TakeChange reports it
    // and clears it, and the second finds nothing.
    source.SelectLayout(1);
    EXPECT_TRUE(source.TakeChange());
    EXPECT_FALSE(source.TakeChange());
    EXPECT_EQ(source.ActiveLayout(), other);
    // Index 7 lies beyond the two layouts, yet it still signals a change, so a caller learns that
    // it must ask for the layout again.
    source.SelectLayout(7);
    EXPECT_TRUE(source.TakeChange());
    EXPECT_EQ(source.ActiveLayout(), nullptr);  // no such layout: the caller falls back
}

TEST(KeyboardLayout, EvdevAndUpperCase) {
    const struct {
        // An evdev code of 0 means that the scan code has no counterpart.
        std::uint32_t scan, evdev;
    } cases[] = {{0x01, 1},     {0x1E, 30},    {0x45, 119}, {0xE045, 69}, {0x58, 88}, {0xE01C, 96},
                 {0xE048, 103}, {0xE05D, 127}, {0x7E, 121}, {0xE099, 0},  {0x00, 0}};
    for (const auto& c : cases) EXPECT_EQ(ScanCodeToEvdev(c.scan), c.evdev) << std::hex << c.scan;
    // Native key events come back as the scan codes the conversions know.
    for (std::uint32_t scan = 0; scan < 0xE100; ++scan) {
        // Jumps over the gap between the plain codes, 0x00 to 0x7F, and the extended ones, 0xE000
        // to 0xE0FF.
        if (scan == 0x80) scan = 0xE000;
        // Codes without a usage have nothing to convert back. Right Shift is left out as 0xE036
        // because its evdev code, 54, comes back as 0x36, the form in which the key is reported.
        if (ScanCodeToHidUsage(scan) == 0xFF || scan == 0xE036 || (scan >= 0xF0 && scan <= 0xF2)) {
            continue;
        }
        EXPECT_EQ(EvdevToScanCode(ScanCodeToEvdev(scan)), scan) << std::hex << scan;
    }
    EXPECT_EQ(EvdevToScanCode(54), 0x36u);    // right Shift
    EXPECT_EQ(EvdevToScanCode(99), 0xE037u);  // Print Screen
    EXPECT_EQ(EvdevToScanCode(69), 0xE045u);  // Num Lock
    EXPECT_EQ(EvdevToScanCode(119), 0x45u);   // Pause
    EXPECT_EQ(EvdevToScanCode(0), 0u);
    // A code past the known keys must give 0, just as 0 itself does.
    EXPECT_EQ(EvdevToScanCode(500), 0u);
    EXPECT_EQ(KeyCharToUpper(U'a'), U'A');
    EXPECT_EQ(KeyCharToUpper(U'é'), U'É');
    EXPECT_EQ(KeyCharToUpper(U'1'), U'1');
    // This letter has no upper case form of a single character, so it stays as it is.
    EXPECT_EQ(KeyCharToUpper(U'ß'), U'ß');
}

}  // namespace
