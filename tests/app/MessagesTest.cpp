// The messages that pages and shared windows send are numbered below the shell; the shell's
// own names for them must stay the same numbers.
#include <gtest/gtest.h>

#include "app/PrivateMessages.h"
#include "ui/UiMessages.h"

TEST(Messages, ShellAndPagesAgreeOnEveryNumber) {
    const struct {
        UINT shell, ui;
    } pairs[] = {
        {MSG_POPCOLOR_OK, kMsgPopColorOk},
        {MSG_MACRO_STEP_APPLIED, kMsgMacroStepApplied},
        {MSG_POP_SET_VALUE, kMsgPopSetValue},
        {MSG_HOOK_TAB, kMsgHookTab},
        {MSG_MACRO_STEP_CANCELLED, kMsgMacroStepCancelled},
        {MSG_MACRO_CHANGED, kMsgMacroChanged},
        {MSG_MOUSE_SETTING, kMsgMouseSetting},
        {MSG_MACRO_DELAY_COMMIT, kMsgMacroDelayCommit},
        {MSG_OVERLAY, kMsgOverlay},
        {MSG_MSGWND_TO_TRAY, kMsgMsgWndToTray},
        {MSG_KB_SETTING, kMsgKbSetting},
        {MSG_KB_SLEEP_TIME, kMsgKbSleepTime},
        {MSG_POP_SEL_PROFILE, kMsgPopSelProfile},
        {MSG_UPDATE_PROFILE_LIST, kMsgUpdateProfileList},
    };
    for (const auto& p : pairs) EXPECT_EQ(p.shell, p.ui);
}
