// What the windows show, rendered offscreen: typed text and drop-down rows read on their fields
// in both skins, and right to left a slider runs the way its range labels read, the keyboard's
// tool bar turns with its labels and texts run, wrap and align their own way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/TalqMainWnd.h"
#include "prefs/PrefsMessages.h"
#include "prefs/SleepTimePopup.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"
#include "ui/PopColorWnd.h"

namespace {

// Text that reads: the contrast the guidelines for body text ask for.
constexpr double kReadable = 4.5;

class WindowLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse");
        m_sim->AddDevice(SimDeviceKind::Keyboard);
        m_sim->AddDevice(SimDeviceKind::Mouse);
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, 10000));
        m_wnd->CenterWindow();
        uitest::ProcessEvents(30);
    }
    void TearDown() override {
        CPaintManagerUI::SetRightToLeft(false);
        programfolder::Leave(m_wnd);
    }

    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    HWND Main() { return m_wnd->GetHWND(); }
    // Where an edit's text goes: the field less its text padding; inside a drop-down box's
    // border and rounded corners, for a box.
    RECT TextArea(CPaintManagerUI& pm, const wchar_t* name) {
        RECT r = Pos(pm, name);
        if (dynamic_cast<CComboUI*>(pm.FindControl(name))) return RECT{r.left + 8, r.top + 4, r.right - 8, r.bottom - 4};
        auto* edit = dynamic_cast<CEditUI*>(pm.FindControl(name));
        if (!edit) return r;
        const RECT pad = edit->GetTextPadding();
        return RECT{r.left + pad.left, r.top + pad.top, r.right - pad.right, r.bottom - pad.bottom};
    }
    RECT Pos(CPaintManagerUI& pm, const wchar_t* name) {
        pm.UpdateLayout();
        CControlUI* c = pm.FindControl(name);
        EXPECT_NE(c, nullptr) << DuiToUtf8(name);
        return c ? c->GetPos() : RECT{};
    }
    // Shows the mouse page with one of its panels.
    void MousePanel(const wchar_t* option) {
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_Null"));
        uitest::ProcessEvents(20);
        uitest::FinishAnimations(Pm());
        ASSERT_TRUE(uitest::Click(Pm(), option));
        uitest::ProcessEvents(20);
        uitest::FinishAnimations(Pm());
    }
    void Language(const wchar_t* code) {
        std::wstring c = code;
        SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(c.c_str()), 0);
        uitest::ProcessEvents(20);
        uitest::FinishAnimations(Pm());
    }
    // Runs check in the dark skin, then in the light one.
    void InBothSkins(const std::function<void(const char*)>& check) {
        for (const char* skin : {"dark", "light"}) {
            SCOPED_TRACE(skin);
            if (std::string(skin) == "light") {
                ASSERT_TRUE(uitest::Click(Pm(), L"ChangeSkin"));
                ASSERT_TRUE(uitest::WaitUntil([] { return ResourceFolder == L"./res/skin/light"; }));
                uitest::ProcessEvents(30);
            }
            check(skin);
        }
    }
    RECT Ink(const wchar_t* name) { return uitest::InkBounds(Main(), Pos(Pm(), name)); }

    TempDir m_dir;
    ScopedSimulator m_sim;
    CTalqMainWnd* m_wnd = nullptr;
};

}  // namespace

// While the user types, the text shows on the field the skin paints, in the field's text
// colour: the colour picker's hexadecimal field and the mouse's DPI box, dark and light.
TEST_F(WindowLookTest, TypedTextReadsOnItsFieldInBothSkins) {
    for (const char* skin : {"dark", "light"}) {
        if (std::string(skin) == "light") {
            ASSERT_TRUE(uitest::Click(Pm(), L"ChangeSkin"));
            ASSERT_TRUE(uitest::WaitUntil([] { return ResourceFolder == L"./res/skin/light"; }));
            uitest::ProcessEvents(30);
        }
        auto* picker = new CPopColorWnd(2, Main());
        picker->PaletteColour = picker->ChosenColour = 0xFF123456;
        ASSERT_TRUE(picker->Create(Main(), L"PopColorWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW));
        uitest::ProcessEvents(20);
        ASSERT_TRUE(uitest::TypeText(picker->m_pm, L"colorHex", L"AB"));
        EXPECT_GE(uitest::InkContrast(picker->GetHWND(), TextArea(picker->m_pm, L"colorHex")), kReadable)
            << skin << " colour picker";
        if (std::string(skin) == "dark")
            programfolder::Shot(picker->GetHWND(), "colour-picker-typing-dark.png");
        DestroyWindow(picker->GetHWND());
        uitest::ProcessEvents(10);

        MousePanel(L"opt_MouseNav_Dpi");
        ASSERT_TRUE(uitest::TypeText(Pm(), L"CurrentDpiEditor", L"8"));
        EXPECT_GE(uitest::InkContrast(Main(), TextArea(Pm(), L"CurrentDpiEditor")), kReadable)
            << skin << " DPI box";
        if (std::string(skin) == "dark") programfolder::Shot(Main(), "dpi-typing-dark.png");
        Pm().SetFocus(nullptr);
        uitest::ProcessEvents(10);
    }
}

// The mouse page's profile box: the chosen profile reads on the closed box, and every row
// reads on the open list, dark and light.
TEST_F(WindowLookTest, ProfileBoxAndListRowsReadInBothSkins) {
    for (const char* skin : {"dark", "light"}) {
        if (std::string(skin) == "light") {
            ASSERT_TRUE(uitest::Click(Pm(), L"ChangeSkin"));
            ASSERT_TRUE(uitest::WaitUntil([] { return ResourceFolder == L"./res/skin/light"; }));
            uitest::ProcessEvents(30);
        }
        MousePanel(L"opt_MouseNav_Keys");
        EXPECT_GE(uitest::InkContrast(Main(), TextArea(Pm(), L"btn_Mouse_SelProfile")), kReadable)
            << skin << " closed box";
        if (std::string(skin) == "dark") programfolder::Shot(Main(), "mouse-page-dark.png");
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_Mouse_SelProfile"));
        ASSERT_TRUE(uitest::DropList(Pm(), L"btn_Mouse_SelProfile").open);
        for (int row : uitest::DropList(Pm(), L"btn_Mouse_SelProfile").wholeItems)
            EXPECT_GE(uitest::DropListInkContrast(Pm(), L"btn_Mouse_SelProfile", row), kReadable)
                << skin << " row " << row;
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_Mouse_SelProfile"));  // closes it again
        uitest::ProcessEvents(10);
    }
}

// The mouse page's Apply button leaves room around its text in every language, as drawn.
TEST_F(WindowLookTest, MouseApplyLeavesRoomAroundItsTextInEveryLanguage) {
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path() + "/res/Language")) {
        if (entry.path().extension() != ".ini") continue;
        SCOPED_TRACE(entry.path().filename().string());
        Language(Utf8ToDui(entry.path().stem().string()).GetData());
        pagetest::CloseMessageWindows();
        MousePanel(L"opt_MouseNav_Keys");
        const auto [left, right] = pagetest::TextRoomInButton(Main(), Pos(Pm(), L"btn_Mouse_Apply"));
        EXPECT_GE(left, 8);
        EXPECT_GE(right, 8);
        if (entry.path().stem() == "lan_de") programfolder::Shot(Main(), "mouse-apply-de.png");
    }
}

// Right to left, the rows holding a slider's range labels are mirrored; the slider runs from
// the right with them, so its least value's thumb sits over the label of the least value.
TEST_F(WindowLookTest, RightToLeftSlidersRunWithTheirRangeLabels) {
    struct Case {
        const wchar_t* panel;
        const wchar_t* slider;
        const wchar_t* least;
        const wchar_t* most;
    } cases[] = {
        {L"opt_MouseNav_Light", L"slider_MouseLed_BrightVal", L"label_MouseLed_BrightMin",
         L"label_MouseLed_BrightMax"},
        {L"opt_MouseNav_Light", L"slider_MouseLed_SpeedVal", L"label_MouseLed_SpeedMin",
         L"label_MouseLed_SpeedMax"},
        {L"opt_MouseNav_Dpi", L"btn_MouseAdv_DpiSlider", L"lab_MouseAdv_DpiSliderMin",
         L"lab_MouseAdv_DpiSliderMax"},
    };
    Language(L"lan_ar");
    ASSERT_TRUE(CPaintManagerUI::IsRightToLeft());
    for (const Case& c : cases) {
        MousePanel(c.panel);
        auto* slider = dynamic_cast<CSliderUI*>(Pm().FindControl(c.slider));
        ASSERT_TRUE(slider);
        const RECT track = Pos(Pm(), c.slider);
        const RECT least = uitest::InkBounds(Main(), Pos(Pm(), c.least));
        const RECT most = uitest::InkBounds(Main(), Pos(Pm(), c.most));
        ASSERT_FALSE(IsRectEmpty(least)) << DuiToUtf8(c.least);
        ASSERT_FALSE(IsRectEmpty(most)) << DuiToUtf8(c.most);
        // A press at the end over the least value's label chooses the least value.
        const int leastX = (least.left + least.right) / 2;
        const POINT leastEnd{leastX < (track.left + track.right) / 2 ? track.left + 1 : track.right - 2,
                             (track.top + track.bottom) / 2};
        ASSERT_TRUE(uitest::ClickAt(Pm(), leastEnd));
        uitest::ProcessEvents(10);
        EXPECT_EQ(slider->GetValue(), slider->GetMinValue()) << DuiToUtf8(c.slider);
        // And the thumb is drawn at that end.
        const RECT thumb = slider->GetThumbRect();
        const int thumbX = (thumb.left + thumb.right) / 2;
        EXPECT_LT(std::abs(thumbX - leastX), std::abs(thumbX - (most.left + most.right) / 2))
            << DuiToUtf8(c.slider);
        const RECT ink = uitest::InkBounds(Main(), thumb);
        EXPECT_FALSE(IsRectEmpty(ink)) << DuiToUtf8(c.slider);
        programfolder::Shot(Main(), std::wstring(c.panel) == L"opt_MouseNav_Light"
                                        ? "mouse-lighting-ar.png"
                                        : "mouse-dpi-ar.png");
    }
}

// The keyboard's sleep-time popup opens under its button and inside the window, in either
// direction.
TEST_F(WindowLookTest, SleepPopupOpensInsideTheWindow) {
    for (const wchar_t* code : {L"lan_en", L"lan_ar"}) {
        Language(code);
        ASSERT_TRUE(uitest::Click(Pm(), L"KbSet"));
        uitest::ProcessEvents(20);
        ASSERT_NE(m_wnd->SleepPopupWindow, nullptr) << DuiToUtf8(code);
        RECT popup{}, main{};
        ASSERT_TRUE(GetWindowRect(m_wnd->SleepPopupWindow->GetHWND(), &popup));
        ASSERT_TRUE(GetWindowRect(Main(), &main));
        EXPECT_GE(popup.left, main.left) << DuiToUtf8(code);
        EXPECT_LE(popup.right, main.right) << DuiToUtf8(code);
        if (std::wstring(code) == L"lan_ar")
            programfolder::Shot(m_wnd->SleepPopupWindow->GetHWND(), "sleep-popup-ar.png");
        DestroyWindow(m_wnd->SleepPopupWindow->GetHWND());
        uitest::ProcessEvents(10);
    }
}

namespace {
// How far apart two colours are: the largest difference of their red, green and blue.
int ColourDistance(DWORD a, DWORD b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}
}  // namespace

// Right to left the keyboard's tool bar turns as a whole, in both skins: the slots at the right
// (the lit one with its mark at its right end), then the layer label beside the layer switch it
// names, the switch and the menu button at the left.
TEST_F(WindowLookTest, RightToLeftTheKeyboardToolBarTurnsWithItsLabel) {
    Language(L"lan_ar");
    ASSERT_TRUE(CPaintManagerUI::IsRightToLeft());
    InBothSkins([&](const char* skin) {
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_kb"));
        uitest::ProcessEvents(20);
        uitest::FinishAnimations(Pm());
        ASSERT_TRUE(uitest::WaitUntil([&] { return !m_wnd->KBPage.Loading(); }, 10000));
        const RECT bar = Pos(Pm(), L"hor_kbtools");
        const wchar_t* fromTheRight[] = {L"DefaultProfile0", L"DefaultProfile1", L"lab_kblayer",
                                         L"btn_FnEn0", L"btn_FnEn1", L"btn_KB_More"};
        EXPECT_EQ(Pos(Pm(), L"DefaultProfile0").right, bar.right - 4);
        for (size_t i = 1; i < std::size(fromTheRight); ++i)
            EXPECT_GE(Pos(Pm(), fromTheRight[i - 1]).left, Pos(Pm(), fromTheRight[i]).right)
                << DuiToUtf8(fromTheRight[i - 1]) << " / " << DuiToUtf8(fromTheRight[i]);
        // The label's text sits beside the switch, far from the slots.
        const RECT label = Ink(L"lab_kblayer");
        ASSERT_FALSE(IsRectEmpty(label));
        EXPECT_LE(label.left - Pos(Pm(), L"btn_FnEn0").right, 16);
        EXPECT_GE(Pos(Pm(), L"DefaultProfile1").left - label.right, 24);
        // The lit slot's mark is drawn at its right end, where its text starts.
        const RECT lit = Pos(Pm(), L"DefaultProfile0");
        const int y = (lit.top + lit.bottom) / 2;
        EXPECT_GT(ColourDistance(uitest::PixelAt(Main(), lit.right - 14, y), uitest::PixelAt(Main(), lit.right - 24, y)), 60);
        if (std::string(skin) == "dark") programfolder::Shot(Main(), "keyboard-page-ar-toolbar.png");
    });
}

// Right to left on the mouse's DPI panel, in both skins: the range label reads "/ 12000" (a
// text without Arabic letters runs left to right), the DPI box keeps its number at the same
// side while the user types and after Enter, and the fire key's hint wraps into even lines.
TEST_F(WindowLookTest, RightToLeftMouseTextsRunWrapAndAlignTheirOwnWay) {
    Language(L"lan_ar");
    ASSERT_TRUE(CPaintManagerUI::IsRightToLeft());
    InBothSkins([&](const char*) {
        MousePanel(L"opt_MouseNav_Dpi");
        // The widest gap between the range label's ink columns (the space after the slash) lies
        // in the left part of its ink.
        const RECT range = Pos(Pm(), L"lab_MouseAdv_DpiSliderMax");
        const RECT ink = Ink(L"lab_MouseAdv_DpiSliderMax");
        ASSERT_FALSE(IsRectEmpty(ink));
        int widest = 0, gap = 0, last = -1;
        for (int x = ink.left; x < ink.right; ++x) {
            if (IsRectEmpty(uitest::InkBounds(Main(), RECT{x, range.top, x + 1, range.bottom}))) continue;
            if (last >= 0 && x - last > widest) widest = x - last, gap = x;
            last = x;
        }
        EXPECT_LT(gap - ink.left, (ink.right - ink.left) * 2 / 5) << "the slash after the number";

        // The DPI box: typed and entered, the number keeps to the box's right.
        RECT area = TextArea(Pm(), L"CurrentDpiEditor");
        area.top += 4;  // inside the field's border
        area.bottom -= 4;
        for (const char* step : {"typing", "entered"}) {
            SCOPED_TRACE(step);
            if (std::string(step) == "typing")
                ASSERT_TRUE(uitest::TypeText(Pm(), L"CurrentDpiEditor", L"8"));
            else
                ASSERT_TRUE(uitest::PressEnter(Pm(), L"CurrentDpiEditor"));
            uitest::ProcessEvents(10);
            const RECT number = uitest::InkBounds(Main(), area);
            ASSERT_FALSE(IsRectEmpty(number));
            EXPECT_LT(area.right - number.right, number.left - area.left);
        }
        Pm().SetFocus(nullptr);
        uitest::ProcessEvents(10);

        // The fire hint: inside its label, its last line not a lone word.
        const RECT hint = Pos(Pm(), L"lab_MouseAdv_FireHint");
        const auto shown = uitest::ShownTexts(Main());
        const auto text = std::find_if(shown.begin(), shown.end(), [](const uitest::ShownText& t) {
            return t.control == L"lab_MouseAdv_FireHint";
        });
        ASSERT_NE(text, shown.end());
        const RECT all = uitest::InkBounds(Main(), hint);
        ASSERT_FALSE(IsRectEmpty(all));
        EXPECT_EQ(text->lines, 2);
        const int pitch = (all.bottom - all.top + text->lines - 1) / text->lines;
        int widestLine = 0, lastLine = 0;
        for (int i = 0; i < text->lines; ++i) {
            const RECT line = uitest::InkBounds(
                Main(), RECT{hint.left, all.top + i * pitch, hint.right, std::min<int>(all.bottom, all.top + (i + 1) * pitch)});
            widestLine = std::max<int>(widestLine, line.right - line.left);
            lastLine = line.right - line.left;
        }
        EXPECT_GE(3 * lastLine, widestLine) << "a lone word";
    });
}
