// Which page each notification reaches.
#include <gtest/gtest.h>

#include "app/Routing.h"
#include "platform/TextCodec.h"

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

// A notification of the skin first sets the page kind of the device page that shows; the
// notifications the window builds from messages (menus, hover) then go by that kind.
TEST(Routing, DevicePageThatShowsTakesItsNotifications) {
    using P = NotifyPage;
    struct Case {
        bool mousePage;
        bool macroTab;
        const wchar_t* sender;  // empty: no sender
        const wchar_t* type;
        const wchar_t* menuItem;
        P expected;
    } cases[] = {
        // Mouse page showing: its controls, menus and hover changes reach it ...
        {true, false, L"btn_MouseKey_Click1", L"click", L"", P::Mouse},
        {true, false, L"MouseDPIOption", L"selectchanged", L"", P::Mouse},
        {true, false, L"KBDevice", L"MyMenuClick", L"Import", P::Mouse},
        {true, false, L"KBDevice", L"MyMenuClick", L"Profile2", P::Mouse},
        {true, false, L"mouse_click", L"mouseleave", L"", P::Mouse},
        // ... the keyboard's card too, before it turns the page ...
        {true, false, L"btn_kb", L"click", L"", P::Mouse},
        // ... a popup's result without sender still reaches no page ...
        {true, false, L"", L"PopSetValue", L"", P::None},
        // ... and the macro tab keeps its rule, the profile controls going to the mouse.
        {true, true, L"btn_Macro_Record", L"click", L"", P::Macro},
        {true, true, L"KBDevice", L"MyMenuClick", L"group_import", P::Macro},
        {true, true, L"KBDevice", L"MyMenuClick", L"Reset", P::Mouse},
        {true, true, L"btn_Mouse_SelProfile", L"itemselect", L"", P::Mouse},
        {true, true, L"btn_Mouse_More", L"click", L"", P::Mouse},
        // Keyboard page showing: as before, the mouse's card included.
        {false, false, L"btn_KBKey_A", L"click", L"", P::Keyboard},
        {false, false, L"btn_Null", L"click", L"", P::Keyboard},
        {false, false, L"KBDevice", L"MyMenuClick", L"Import", P::Keyboard},
        {false, true, L"btn_Mouse_SelProfile", L"click", L"", P::Keyboard},
        {false, true, L"KBDevice", L"MyMenuClick", L"Export", P::Mouse},
        {false, true, L"btn_Macro_Delete", L"click", L"", P::Macro},
    };
    EXPECT_EQ(NotifyPageKind(true), 1);
    EXPECT_EQ(NotifyPageKind(false), 2);
    for (const auto& c : cases) {
        const CDuiString sender(c.sender);
        EXPECT_EQ(ChooseNotifyPage(c.macroTab, !sender.IsEmpty(), sender, c.type, c.menuItem,
                                   NotifyPageKind(c.mousePage)),
                  c.expected)
            << "mouse page " << c.mousePage << " macro tab " << c.macroTab << " "
            << DuiToUtf8(sender) << " " << DuiToUtf8(CDuiString(c.type)) << " "
            << DuiToUtf8(CDuiString(c.menuItem));
    }
}
