// Language codes, the language file reader and the text lookups.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>

#include "platform/TextCodec.h"
#include "prefs/Language.h"
#include "tests/platform/TempDir.h"

namespace {

// Binary mode writes the bytes unchanged, so line ends and UTF-8 sequences reach the reader
// exactly as the test spells them.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string U8(const CDuiString& s) { return DuiToUtf8(s); }
std::string U8(const CDuiString* s) { return s ? DuiToUtf8(*s) : std::string("<none>"); }

TEST(LanguageCodes, TableBothWays) {
    const char* codes[] = {"lan_cn", "lan_en",   "lan_fr",   "lan_bili", "lan_de", "lan_sp",
                           "lan_it", "lan_ru",   "lan_tu",   "lan_po",   "lan_th", "lan_kr",
                           "lan_jp", "lan_ar",   "lan_pl",   "lan_cz",   "lan_se", "lan_nl",
                           "lan_pobr", "lan_cntw", "lan_nlbe", "lan_da", "lan_sl"};
    // Ties the table to kLanguageCount: after a language is added, this does not build until its
    // code stands here, and the loop below cannot run past the end.
    static_assert(std::size(codes) == kLanguageCount);
    // The place in the table is the index, so the order matters: lan_cn is 0, lan_en 1 and lan_sl
    // 22.
    for (int i = 0; i < kLanguageCount; ++i) {
        EXPECT_EQ(U8(LanguageCodeFromIndex(i)), codes[i]);
        // Starts outside the table, so a lookup that returns true without setting the index is
        // caught even for index 0.
        int index = -1;
        EXPECT_TRUE(LanguageIndexFromCode(Utf8ToDui(codes[i]), index));
        EXPECT_EQ(index, i);
    }
}

TEST(LanguageCodes, CodesCompareWithoutCaseAndOthersAreRefused) {
    // Case is ignored but spaces are not trimmed: "Lan_PoBr" is 18, while "lan_en " is refused.
    struct Case {
        const wchar_t* code;
        bool known;
        int index;
    } cases[] = {
        {L"lan_en", true, 1},   {L"LAN_EN", true, 1},  {L"Lan_PoBr", true, 18}, {L"lan_sl", true, 22},
        {L"lan_xx", false, 0},  {L"lan_en ", false, 0}, {L" lan_en", false, 0}, {L"lan_", false, 0},
        {L"", false, 0},        {L"en", false, 0},
    };
    for (const auto& c : cases) {
        // The -7 is a marker no lookup returns: after a refused code it must still be there, which
        // shows that the caller's index is left alone.
        int index = -7;
        EXPECT_EQ(LanguageIndexFromCode(c.code, index), c.known) << DuiToUtf8(c.code);
        EXPECT_EQ(index, c.known ? c.index : -7) << DuiToUtf8(c.code);
    }
    int index = -7;
    EXPECT_FALSE(LanguageIndexFromCode(nullptr, index));
    EXPECT_EQ(index, -7);
}

TEST(LanguageCodes, IndexOutsideTheTableGivesEnglish) {
    // The bounds just outside the table, -1 and kLanguageCount, are tried along with the extremes
    // of int.
    for (int i : {-1, kLanguageCount, 99, INT_MIN, INT_MAX}) EXPECT_EQ(U8(LanguageCodeFromIndex(i)), "lan_en") << i;
    EXPECT_EQ(U8(LanguageFilePath(L"/opt/talq/", 0)), "/opt/talq/res/Language/lan_cn.ini");
    // Index 40 lies past the last one, 22, so the path is that of the English file.
    EXPECT_EQ(U8(LanguageFilePath(L"/opt/talq/", 40)), "/opt/talq/res/Language/lan_en.ini");
}

// Only Arabic is written right to left; an index outside the table is English's.
TEST(LanguageCodes, OnlyArabicRunsRightToLeft) {
    // The expected value comes from the language code and not from a fixed index, so the check
    // holds if Arabic moves in the table.
    for (int i = 0; i < kLanguageCount; ++i)
        EXPECT_EQ(IsRightToLeftLanguage(i), U8(LanguageCodeFromIndex(i)) == "lan_ar") << i;
    for (int i : {-1, kLanguageCount, INT_MIN, INT_MAX}) EXPECT_FALSE(IsRightToLeftLanguage(i)) << i;
}

TEST(LanguageFile, LineSplitsAtTheFirstEqualsSign) {
    // Only the first equals sign splits, so "Formula=a=b" keeps "a=b" as its text. A line without
    // one is all text and has an empty id.
    struct Case {
        const wchar_t* line;
        const char* id;
        const char* text;
    } cases[] = {
        {L"Tip=Hello", "Tip", "Hello"},
        {L"Formula=a=b", "Formula", "a=b"},
        {L"Two==", "Two", "="},
        {L"NoEquals", "", "NoEquals"},
        {L"=lead", "", "lead"},
        {L"Empty=", "Empty", ""},
    };
    for (const auto& c : cases) {
        TextPair p = SplitTextLine(c.line);
        EXPECT_EQ(U8(p.id), c.id) << DuiToUtf8(c.line);
        EXPECT_EQ(U8(p.text), c.text) << DuiToUtf8(c.line);
    }
}

TEST(LanguageFile, LinesLongerThan199CharactersAreSkipped) {
    TempDir dir;
    std::string file = dir / "lan.ini";
    std::string id = "Long=";
    // "Long=" takes 5 characters, so 194 more make 199, the longest line that is kept.
    std::string line199 = id + std::string(199 - id.size(), 'a');
    // 5 and 195 make 200, one character too many.
    std::string line200 = "Over=" + std::string(195, 'b');
    // Non-ASCII characters count as one character each.
    std::string wide199 = "Wide=";
    // Each of these is two bytes in UTF-8: the line is 393 bytes but 199 characters, so a limit
    // counted in bytes would lose it.
    for (int i = 0; i < 194; ++i) wide199 += "\xC3\xA9";  // é
    ASSERT_EQ(Utf8ToWide(wide199).size(), 199u);
    // The line with "0000" added has 204 characters; it must vanish whole, with no rest read as a
    // line of its own. "Last" shows that reading goes on after the skipped lines, and [Next] ends
    // the section.
    WriteFile(file, "[OthersUI]\nFirst=1\n" + line199 + "\n" + line200 + "\n" + wide199 + "\n" +
                        line200 + "0000\nLast=2\n[Next]\nOther=3\n");
    TextList list = ReadIniSection(Utf8ToDui(file), L"OthersUI");
    // Six lines were written to the section and the two that are too long are gone. The count is
    // asserted because the lines below index the list.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(U8(list[0].id), "First");
    EXPECT_EQ(U8(list[1].id), "Long");
    EXPECT_EQ(list[1].text.GetLength(), 194);
    EXPECT_EQ(U8(list[2].id), "Wide");
    EXPECT_EQ(U8(list[3].id), "Last");
    EXPECT_EQ(U8(list[3].text), "2");
}

TEST(LanguageFile, SectionIsCutAt4096Characters) {
    TempDir dir;
    std::string file = dir / "lan.ini";
    std::string text = "[MacroUI]\n";
    // 45 lines of 99 characters: each costs 100 of the 4096 (the list ends with two zeros).
    for (int i = 0; i < 45; ++i) {
        char id[8];
        // Two digits keep each id at 4 characters, "T00=" to "T44=", so that with 95 more each
        // line has 99.
        std::snprintf(id, sizeof id, "T%02d=", i);
        text += std::string(id) + std::string(95, 'x') + "\n";
    }
    WriteFile(file, text);
    TextList list = ReadIniSection(Utf8ToDui(file), L"MacroUI");
    // The first 40 lines use 4000 of the 4096, leaving 96 for the 41st, which is cut short. The
    // last four lines are dropped without an error.
    ASSERT_EQ(list.size(), 41u);
    EXPECT_EQ(U8(list[39].id), "T39");
    EXPECT_EQ(list[39].text.GetLength(), 95);
    // The 41st line is cut where the buffer ends: 94 left, less its zero.
    EXPECT_EQ(U8(list[40].id), "T40");
    // The 93 characters that fit include "T40=", so 89 are left for the text.
    EXPECT_EQ(list[40].text.GetLength(), 93 - 4);
}

TEST(LanguageFile, MissingFileOrSectionReadsNothing) {
    TempDir dir;
    std::string file = dir / "lan.ini";
    WriteFile(file, "[OthersUI]\nA=1\n");
    EXPECT_TRUE(ReadIniSection(Utf8ToDui(dir / "none.ini"), L"OthersUI").empty());
    EXPECT_TRUE(ReadIniSection(Utf8ToDui(file), L"MacroUI").empty());
    // Section names are compared without case.
    EXPECT_EQ(ReadIniSection(Utf8ToDui(file), L"othersui").size(), 1u);

    // A file that is not there loads as empty texts and lists, so callers get a LanguageTexts they
    // can search either way.
    LanguageTexts t = LoadLanguageFile(Utf8ToDui(dir / "none.ini"));
    EXPECT_TRUE(t.WindowName.IsEmpty());
    EXPECT_TRUE(t.FontName.IsEmpty());
    for (const TextList* l : {&t.OthersUI, &t.MacroUI, &t.MacroPopUI, &t.KeyboardPopUI, &t.KeyboardUI,
                              &t.Keyboard, &t.Macro})
        EXPECT_TRUE(l->empty());
    EXPECT_TRUE(t.Controls.empty());
}

TEST(LanguageFile, ControlWidthLines) {
    // The name ends at the first equals sign, the type at the comma after it. The width is the
    // number the rest begins with: "12px" gives 12, "wide" or nothing gives 0, and a second comma
    // ends it, so "10,20" gives 10. Numbers beyond int stop at its ends: 2147483648, one above
    // INT_MAX, becomes INT_MAX.
    struct Case {
        const wchar_t* line;
        const char* name;
        const char* type;
        int width;
    } cases[] = {
        {L"btn_ok=button,120", "btn_ok", "button", 120},
        {L"lbl_tip=label,0", "lbl_tip", "label", 0},
        {L"edit_a=edit, 35", "edit_a", "edit", 35},
        {L"opt_b=option,-4", "opt_b", "option", -4},
        {L"edit_b=edit,12px", "edit_b", "edit", 12},
        {L"edit_c=edit,wide", "edit_c", "edit", 0},
        {L"edit_d=edit,", "edit_d", "edit", 0},
        {L"edit_e=edit,99999999999", "edit_e", "edit", INT_MAX},
        {L"edit_f=edit,-99999999999", "edit_f", "edit", INT_MIN},
        {L"edit_g=edit,2147483648", "edit_g", "edit", INT_MAX},
        {L"edit_h=edit,-2147483648", "edit_h", "edit", INT_MIN},
        {L"lbl_x=label,10,20", "lbl_x", "label", 10},
        {L"opt_c=option", "opt_c", "option", 0},
        {L"a=b=button,5", "a", "b=button", 5},
        {L"NoEquals,5", "", "NoEquals", 5},
    };
    for (const auto& c : cases) {
        ControlWidth w = ParseControlWidth(c.line);
        EXPECT_EQ(U8(w.name), c.name) << DuiToUtf8(c.line);
        EXPECT_EQ(U8(w.type), c.type) << DuiToUtf8(c.line);
        EXPECT_EQ(w.width, c.width) << DuiToUtf8(c.line);
    }
}

// A language file with every part, in UTF-8 and with the file name in another case.
class LoadedLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        // "Shared" and "Pop" each stand in two sections, and "Tip" returns as "tip" in
        // [KeyboardUI], so the lookup tests can tell which section answered.
        WriteFile(dir / "LAN_JP.INI",
                  "[WindowName]\nWindowName=\xE8\xA8\xAD\xE5\xAE\x9A Tool\n"
                  "[FontName]\nFontName=Noto Sans CJK JP\n"
                  "[OthersUI]\nTip=Others tip\nShared=from others\n"
                  "[MacroUI]\nShared=from macro\nMacroOnly=macro text\n"
                  "[MacroPopUI]\nPop=macro pop\n"
                  "[KeyboardPopUI]\nPop=keyboard pop\n"
                  "[KeyboardUI]\nKbOnly=kb text\ntip=second tip\n"
                  "[Keyboard]\nNoDevice=no device\n"
                  "[Macro]\nNewMacro=new macro\n"
                  "[Controls]\nbtn_apply=button,120\nlbl_note=label,0\n");
        // Loading has to follow the writing, and it succeeds only if the file is found without
        // regard to case.
        texts = LoadLanguageFile(Utf8ToDui(dir / "lan_jp.ini"));
    }
    TempDir dir;
    LanguageTexts texts;
};

TEST_F(LoadedLanguage, EverySectionLandsInItsList) {
    EXPECT_EQ(U8(texts.WindowName), "\xE8\xA8\xAD\xE5\xAE\x9A Tool");
    EXPECT_EQ(U8(texts.FontName), "Noto Sans CJK JP");
    // The size and the first entry of each list are enough to show an entry that landed in a wrong
    // section.
    struct Expect {
        const TextList* list;
        const char* firstId;
        const char* firstText;
        size_t size;
    } expect[] = {
        {&texts.OthersUI, "Tip", "Others tip", 2},       {&texts.MacroUI, "Shared", "from macro", 2},
        {&texts.MacroPopUI, "Pop", "macro pop", 1},      {&texts.KeyboardPopUI, "Pop", "keyboard pop", 1},
        {&texts.KeyboardUI, "KbOnly", "kb text", 2},     {&texts.Keyboard, "NoDevice", "no device", 1},
        {&texts.Macro, "NewMacro", "new macro", 1},
    };
    for (const auto& e : expect) {
        // Stops the test on a wrong size, since front() on an empty list is undefined.
        ASSERT_EQ(e.list->size(), e.size) << e.firstId;
        EXPECT_EQ(U8(e.list->front().id), e.firstId);
        EXPECT_EQ(U8(e.list->front().text), e.firstText);
    }
    ASSERT_EQ(texts.Controls.size(), 2u);
    EXPECT_EQ(U8(texts.Controls[0].name), "btn_apply");
    EXPECT_EQ(texts.Controls[0].width, 120);
    EXPECT_EQ(U8(texts.Controls[1].type), "label");
}

TEST_F(LoadedLanguage, ControlTextLooksInOthersThenMacroThenKeyboard) {
    struct Case {
        const wchar_t* id;
        const char* text;
    } cases[] = {
        {L"Tip", "Others tip"},        // OthersUI wins over KeyboardUI's "tip"
        {L"TIP", "Others tip"},        // without regard to case
        {L"Shared", "from others"},    // OthersUI before MacroUI
        {L"macroonly", "macro text"},  // MacroUI
        {L"KbOnly", "kb text"},        // KeyboardUI
        {L"NoDevice", "<none>"},       // the pages' sections are not asked
        {L"Pop", "<none>"},
        {L"Missing", "<none>"},
        {L"", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(U8(FindControlText(texts, c.id)), c.text) << DuiToUtf8(c.id);
    EXPECT_EQ(FindControlText(texts, nullptr), nullptr);
    // FindText searches just the list it is given, so it reaches the "tip" that OthersUI hides
    // above, and the next line reaches a section FindControlText does not ask.
    EXPECT_EQ(U8(FindText(texts.KeyboardUI, L"TIP")), "second tip");
    EXPECT_EQ(U8(FindText(texts.Keyboard, L"nodevice")), "no device");
}

}  // namespace
