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
}
