// The macro page's words for what the library refuses, and the repeat rule of each loop option.
#include <gtest/gtest.h>

#include "macro/page/MacroPage.h"

TEST(MacroPage, LoopOptionsAndNotes) {
    const struct {
        const wchar_t* option;
        MacroLoopMode mode;
    } options[] = {
        {kOptCycleUntilRelease, MacroLoopMode::UntilRelease},
        {kOptCycleUntilClick, MacroLoopMode::UntilClick},
        {kOptCycleTimes, MacroLoopMode::Times},
        {L"anything else", MacroLoopMode::Times},
    };
    for (const auto& o : options) EXPECT_EQ(LoopModeOfOption(o.option), o.mode);

    EXPECT_EQ(MacroNoteText(MacroError::GroupEmpty), CDuiString(kMacroDeleteEmptyText));
    EXPECT_EQ(MacroNoteText(MacroError::TooManySteps), CDuiString(kMacroLimitText));
    EXPECT_TRUE(MacroNoteText(MacroError::Other).IsEmpty());
    EXPECT_TRUE(MacroNoteText(MacroError::None).IsEmpty());

    // The notes are language texts: the page shows them in its language.
    CMacroPage page;
    page.SetLanguage(0, {{L"MacroLimit", L"超出上限！"}});
    EXPECT_EQ(page.NoteText(MacroError::TooManySteps), L"超出上限！");
    EXPECT_TRUE(page.NoteText(MacroError::Other).IsEmpty());
}

// Pages look their texts up without regard to case and fall back to the id.
TEST(PageTexts, LookedUpByIdWithoutCase) {
    CMacroPage page;
    page.SetLanguage(0, {{L"Tip", L"提示"}, {L"MessageOK", L"确定"}});
    const struct {
        const wchar_t* id;
        const wchar_t* text;
    } cases[] = {{L"Tip", L"提示"},
                 {L"tip", L"提示"},
                 {L"MESSAGEOK", L"确定"},
                 {L"RecordWarn", L"RecordWarn"},
                 {L"", L""}};
    for (const auto& c : cases) EXPECT_EQ(page.GetText(c.id), CDuiString(c.text));
}
