// What a language does to a window: control widths, pinned layouts and the font face.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/TextCodec.h"
#include "prefs/ExtraFonts.h"
#include "prefs/Language.h"
#include "toolkit/UIlib.h"
#include "toolkit/UITestDriver.h"

namespace {

class LangWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"LangTestWnd"; }
    void InitWindow() override {
        if (onInit) onInit(m_pm);
    }
    CDuiString GetSkinFile() override { return L"lang.xml"; }
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == DUI_MSGTYPE_WINDOWINIT) initialised = true;
        WindowImplBase::Notify(msg);
    }
    LRESULT HandleCustomMessage(UINT msg, WPARAM, LPARAM, BOOL&) override {
        if (msg == WM_FONTCHANGE) ++fontChanges;
        return 0;
    }
    bool initialised = false;
    int fontChanges = 0;
    std::function<void(CPaintManagerUI&)> onInit;
};

class LanguageWindow : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    void Open() {
        const char* src = std::getenv("TALQ_SOURCE_DIR");
        CPaintManagerUI::SetInstance();
        CPaintManagerUI::SetResourcePath(Utf8ToDui(std::string(src ? src : ".") + "/tests/prefs/skin/"));
        w.Create(nullptr, L"Language", (UI_WNDSTYLE_FRAME & ~WS_CAPTION) | WS_POPUP, 0, 0, 0, CW_USEDEFAULT,
                 CW_USEDEFAULT);
        ASSERT_TRUE(uitest::WaitUntil([&] { return w.initialised; }));
        pm().UpdateLayout();
    }
    void TearDown() override {
        if (w.GetHWND()) ::DestroyWindow(w.GetHWND());
        uitest::ProcessEvents(0);
    }
    CPaintManagerUI& pm() { return w.m_pm; }
    CControlUI* C(const wchar_t* name) { return pm().FindControl(name); }
    // Lays the whole window out again, as any later change would.
    void Relayout() {
        pm().NeedUpdate();
        pm().UpdateLayout();
    }

    LangWindow w;
};

TEST_F(LanguageWindow, WidthsByControlType) {
    struct Case {
        const wchar_t* line;
        const wchar_t* control;
        int fixedWidth;  // after the line is applied
    } cases[] = {
        {L"btn_apply=button,120", L"btn_apply", 120},
        {L"btn_zero=button,0", L"btn_zero", 70},  // 0 changes nothing for a button
        {L"opt_mode=option,90", L"opt_mode", 90},
        {L"edit_time=edit,100", L"edit_time", 100},
        {L"lbl_note=label,55", L"lbl_note", 55},
        {L"btn_zero=combo,10", L"btn_zero", 70},    // unknown type
        {L"btn_zero=Button,10", L"btn_zero", 70},   // types are exact
        {L"btn_zero =button,10", L"btn_zero", 70},  // the name is taken as it stands
        {L"opt_mode=option,-5", L"opt_mode", 90},   // the toolkit has no negative widths
        {L"no_such_control=button,10", L"btn_apply", 120},
    };
    for (const auto& c : cases) {
        ApplyControlWidths(pm(), {ParseControlWidth(c.line)});
        Relayout();
        EXPECT_EQ(C(c.control)->GetFixedWidth(), c.fixedWidth) << DuiToUtf8(c.line);
        EXPECT_EQ(C(c.control)->GetWidth(), c.fixedWidth) << DuiToUtf8(c.line);
    }
}

TEST_F(LanguageWindow, LabelWidthZeroSizesItToItsText) {
    auto* floating = static_cast<CLabelUI*>(C(L"lbl_float"));
    auto* flowing = static_cast<CLabelUI*>(C(L"lbl_note"));
    RECT before = floating->GetPos();
    RECT flowBefore = flowing->GetPos();
    ASSERT_EQ(before.right - before.left, 30);
    ApplyControlWidths(pm(), {ParseControlWidth(L"lbl_float=label,0"), ParseControlWidth(L"lbl_note=label,0"),
                              ParseControlWidth(L"btn_zero=button,0")});
    int textWidth = floating->EstimateTextSize().cx;
    ASSERT_GT(textWidth, 100);
    RECT after = floating->GetPos();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, textWidth);
    EXPECT_EQ(after.bottom - after.top, 24);
    RECT flow = flowing->GetPos();
    EXPECT_EQ(flow.left, flowBefore.left);
    EXPECT_EQ(flow.right - flow.left, flowing->EstimateTextSize().cx);
    EXPECT_EQ(C(L"btn_zero")->GetWidth(), 70);
    // The floating label keeps its size through later layout passes.
    Relayout();
    after = floating->GetPos();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right - after.left, textWidth);
    // A second language sizes it to the new text, not to the first one's width.
    floating->SetText(L"Short");
    ApplyControlWidths(pm(), {ParseControlWidth(L"lbl_float=label,0")});
    EXPECT_EQ(floating->GetWidth(), floating->EstimateTextSize().cx);
    EXPECT_LT(floating->GetWidth(), textWidth);
}

// A language's corrections end with it: the next language starts from the skin's widths,
// whether it corrects the same controls, others, or none.
TEST_F(LanguageWindow, NextLanguageStartsFromTheSkinWidths) {
    const std::vector<ControlWidth> first = {ParseControlWidth(L"btn_apply=button,120"),
                                             ParseControlWidth(L"opt_mode=option,90"),
                                             ParseControlWidth(L"lbl_float=label,0")};
    ApplyControlWidths(pm(), first);
    Relayout();
    ASSERT_EQ(C(L"btn_apply")->GetWidth(), 120);
    ASSERT_GT(C(L"lbl_float")->GetWidth(), 100);
    // The second language corrects only the option, to another width.
    RestoreControlWidths(pm(), first);
    ApplyControlWidths(pm(), {ParseControlWidth(L"opt_mode=option,70")});
    Relayout();
    EXPECT_EQ(C(L"btn_apply")->GetWidth(), 60);
    EXPECT_EQ(C(L"opt_mode")->GetWidth(), 70);
    EXPECT_EQ(C(L"lbl_float")->GetWidth(), 30);
    // A third corrects nothing: the option is back at its skin width too, not at the first
    // language's.
    RestoreControlWidths(pm(), {ParseControlWidth(L"opt_mode=option,70")});
    Relayout();
    EXPECT_EQ(C(L"opt_mode")->GetWidth(), 50);
    EXPECT_EQ(C(L"edit_time")->GetWidth(), 80);
}

TEST_F(LanguageWindow, HugeWidthsStayWithinLayoutArithmetic) {
    for (const wchar_t* line : {L"btn_apply=button,2147483647", L"lbl_note=label,99999999999"}) {
        ApplyControlWidths(pm(), {ParseControlWidth(line)});
        Relayout();
        uitest::PaintNow(w.GetHWND());
    }
    EXPECT_EQ(C(L"btn_apply")->GetFixedWidth(), INT_MAX);
}

TEST_F(LanguageWindow, LayoutsArePinnedWhereTheyAre) {
    CControlUI* time = C(L"HLayout_Edit_Time");
    CControlUI* bind = C(L"bindkey_num_layout");
    RECT before = time->GetPos();
    ASSERT_FALSE(time->IsFloat());
    ASSERT_GT(before.right - before.left, 0);
    PinLayoutsInPlace(pm());
    EXPECT_TRUE(time->IsFloat());
    EXPECT_EQ(time->GetPos(), before);
    // Without the row above, a flowing layout would move up; the pinned one stays.
    C(L"row")->SetVisible(false);
    Relayout();
    EXPECT_EQ(time->GetPos(), before);
    // Its children are still laid out inside it.
    EXPECT_EQ(C(L"lbl_minutes")->GetPos().left, before.left);
    // Hidden since start: never laid out, so there is no place to keep.
    EXPECT_FALSE(bind->IsFloat());
    bind->SetVisible(true);
    Relayout();
    EXPECT_GT(bind->GetHeight(), 0);
}

TEST_F(LanguageWindow, FontFaceGoesToEveryFontOfTheWindow) {
    TFontInfo defaultBefore = *pm().GetDefaultFontInfo();
    ApplyFontFace(pm(), L"Noto Sans Thai");
    for (int id : {0, 1, 7}) EXPECT_EQ(DuiToUtf8(pm().GetFontInfo(id)->sFontName), "Noto Sans Thai") << id;
    EXPECT_EQ(pm().GetFontInfo(1)->iSize, 16);
    EXPECT_TRUE(pm().GetFontInfo(1)->bBold);
    EXPECT_EQ(pm().GetFontInfo(7)->iSize, 14);
    EXPECT_FALSE(pm().HasFont(2));
    EXPECT_EQ(pm().GetDefaultFontInfo()->sFontName, defaultBefore.sFontName);
    // A face the system lacks still paints (the toolkit falls back).
    EXPECT_TRUE(uitest::PaintNow(w.GetHWND()));
}

TEST_F(LanguageWindow, WholeLanguageInOrder) {
    LanguageTexts t;
    t.FontName = L"DejaVu Serif";
    t.Controls = {ParseControlWidth(L"btn_apply=button,110"), ParseControlWidth(L"lbl_float=label,0")};
    ApplyLanguageLayout(pm(), t);
    Relayout();
    EXPECT_EQ(C(L"btn_apply")->GetWidth(), 110);
    EXPECT_TRUE(C(L"HLayout_Edit_Time")->IsFloat());
    EXPECT_EQ(DuiToUtf8(pm().GetFontInfo(0)->sFontName), "DejaVu Serif");
    EXPECT_EQ(C(L"lbl_float")->GetWidth(), static_cast<CLabelUI*>(C(L"lbl_float"))->EstimateTextSize().cx);
}

// The first language is applied in InitWindow, before the window was ever laid out.
class LanguageAtInit : public LanguageWindow {
protected:
    void SetUp() override {
        w.onInit = [](CPaintManagerUI& pm) {
            LanguageTexts t;
            t.Controls = {ParseControlWidth(L"lbl_float=label,0"), ParseControlWidth(L"btn_apply=button,100")};
            ApplyLanguageLayout(pm, t);
        };
        Open();
    }
};

TEST_F(LanguageAtInit, PlacesComeFromTheSkinNotFromAnEmptyRectangle) {
    auto* floating = static_cast<CLabelUI*>(C(L"lbl_float"));
    RECT r = floating->GetPos();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.right - r.left, floating->EstimateTextSize().cx);
    CControlUI* time = C(L"HLayout_Edit_Time");
    EXPECT_TRUE(time->IsFloat());
    // Where the skin's flow put it: below the 30 pixel row, with its padding.
    EXPECT_EQ(time->GetPos(), (RECT{20, 40, 170, 80}));
    EXPECT_EQ(C(L"btn_apply")->GetWidth(), 100);
}

TEST_F(LanguageWindow, FontChangeReachesEveryWindow) {
    PostFontChangeToAllWindows();
    EXPECT_TRUE(uitest::WaitUntil([&] { return w.fontChanges == 1; }));
}

}  // namespace
