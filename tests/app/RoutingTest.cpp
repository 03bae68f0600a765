// Which page each notification reaches.
#include <gtest/gtest.h>

#include "app/Routing.h"

TEST(Routing, PageForEachNotification) {
    using P = NotifyPage;
    struct Case {
        bool macroTab;
        bool hasSender;
        const wchar_t* sender;
        const wchar_t* type;
        const wchar_t* menuItem;
        int pageKind;
        P expected;
    } cases[] = {
        // Macro tab showing: everything to the macro page, sender or not ...
        {true, true, L"btn_Macro_Record", L"click", L"", 2, P::Macro},
        {true, false, L"", L"macsetclose", L"", 2, P::Macro},
        {true, true, L"KBDevice", L"MyMenuClick", L"group_import", 2, P::Macro},
        // ... except the mouse page's menu items ...
        {true, true, L"KBDevice", L"MyMenuClick", L"Import", 2, P::Mouse},
        {true, true, L"KBDevice", L"MyMenuClick", L"Export", 0, P::Mouse},
        {true, true, L"KBDevice", L"MyMenuClick", L"Reset", 2, P::Mouse},
        {true, true, L"KBDevice", L"MyMenuClick", L"import", 2, P::Macro},
        {true, true, L"KBDevice", L"click", L"Import", 2, P::Macro},
        // ... and the mouse profile controls, which go by the page kind.
        {true, true, L"btn_Mouse_SelProfile", L"click", L"", 2, P::Keyboard},
        {true, true, L"btn_Mouse_More", L"click", L"", 1, P::Mouse},
        {true, true, L"btn_mouse_more", L"click", L"", 1, P::Macro},
        // Macro tab hidden: by page kind, and nothing without a sender.
        {false, true, L"btn_KBKey_A", L"click", L"", 2, P::Keyboard},
        {false, true, L"btn_KBKey_A", L"click", L"", 0, P::Keyboard},
        {false, true, L"MouseDevice", L"MyMenuClick", L"Import", 1, P::Mouse},
        {false, true, L"", L"mouseleave", L"", 1, P::Mouse},
        {false, false, L"", L"PopSetValue", L"", 2, P::None},
        {false, false, L"", L"popcolor_ok", L"", 1, P::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ChooseNotifyPage(c.macroTab, c.hasSender, c.sender, c.type, c.menuItem, c.pageKind),
            c.expected)
            << "tab " << c.macroTab << " sender '" << CDuiString(c.sender).str().size() << "' "
            << static_cast<int>(c.expected) << " kind " << c.pageKind;
    EXPECT_EQ(MenuSenderName(1), L"MouseDevice");
    EXPECT_EQ(MenuSenderName(2), L"KBDevice");
    EXPECT_EQ(MenuSenderName(3), L"PadDevice");
    EXPECT_EQ(MenuSenderName(0), L"");
}
