// Building windows from skins: window attributes, fonts, defaults, includes, custom tags,
// class names, attribute parsing and layout.
#include <gtest/gtest.h>

#include "GalleryWindow.h"

namespace {

class SkinTest : public GalleryTest {};

TEST_F(SkinTest, WindowAttributesComeFromTheRootTag) {
    EXPECT_EQ(w.m_pm.GetInitSize(), (SIZE{480, 640}));
    EXPECT_EQ(w.m_pm.GetCaptionRect(), (RECT{0, 0, 0, 30}));
    EXPECT_EQ(w.m_pm.GetMinInfo(), (SIZE{200, 200}));
    EXPECT_EQ(w.m_pm.GetMaxInfo(), (SIZE{1600, 1200}));
    EXPECT_EQ(w.m_pm.GetRoundCorner(), (SIZE{4, 4}));
    EXPECT_FALSE(w.m_pm.IsBackgroundTransparent());
    RECT client;
    ASSERT_TRUE(::GetClientRect(w.GetHWND(), &client));
    EXPECT_EQ(client, (RECT{0, 0, 480, 640}));
}

TEST_F(SkinTest, InitWindowRunsOnceBeforeASingleWindowInit) {
    uitest::ProcessEvents(20);
    EXPECT_EQ(w.initCalls, 1);
    EXPECT_EQ(w.windowInits, 1);
}

TEST(WindowStart, HiddenWindowsAreBuiltAndHearWindowInitToo) {
    UseTestSkins();
    CDuiString instance = CPaintManagerUI::GetInstancePath();
    ASSERT_FALSE(instance.IsEmpty());
    EXPECT_EQ(instance.Right(1), L"/");
    GalleryWindow w;
    w.Create(nullptr, L"hidden gallery", WS_POPUP, 0);
    EXPECT_FALSE(::IsWindowVisible(w.GetHWND()));
    EXPECT_EQ(w.initCalls, 1);
    EXPECT_TRUE(uitest::WaitUntil([&] { return w.windowInits == 1; }));
    EXPECT_NE(w.m_pm.FindControl(L"btn_plain"), nullptr);
    EXPECT_EQ(w.m_pm.FindControl(L"caption")->GetPos(), (RECT{0, 0, 480, 30}));
    ::DestroyWindow(w.GetHWND());
    uitest::ProcessEvents(0);
}

TEST_F(SkinTest, FontsAndTheDefaultFont) {
    ASSERT_NE(w.m_pm.GetFontInfo(1), nullptr);
    EXPECT_EQ(w.m_pm.GetFontInfo(1)->iSize, 16);
    EXPECT_TRUE(w.m_pm.GetFontInfo(1)->bBold);
    EXPECT_EQ(w.m_pm.GetDefaultFontInfo()->sFontName, L"DejaVu Sans");
    EXPECT_FALSE(w.m_pm.HasFont(7));
    EXPECT_EQ(w.m_pm.GetFontInfo(7), nullptr);
}

TEST_F(SkinTest, DefaultAttributesApplyToTheirClassAndTheTagWins) {
    auto* plain = w.Find<CButtonUI>(L"btn_plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetTextColor(), 0xFF202020u);
    EXPECT_EQ(plain->GetHotTextColor(), 0xFF0000FFu);
    // Options are not buttons by tag: the Button defaults do not reach them.
    EXPECT_EQ(w.Find<COptionUI>(L"opt_a")->GetHotTextColor(), 0u);
}

TEST_F(SkinTest, IncludeAndCustomTags) {
    ASSERT_NE(w.m_pm.FindControl(L"included"), nullptr);
    EXPECT_EQ(w.m_pm.FindControl(L"included")->GetParent(), w.m_pm.FindControl(L"row_palette"));
    CControlUI* custom = w.m_pm.FindControl(L"custom");
    ASSERT_NE(custom, nullptr);
    EXPECT_STREQ(custom->GetClass(), L"SwatchUI");
    EXPECT_EQ(custom->GetBkColor(), 0xFF123456u);
}

TEST_F(SkinTest, ClassNamesOfEveryTag) {
    struct Case {
        const wchar_t* name;
        const wchar_t* cls;
    } cases[] = {
        {L"root", L"VerticalLayoutUI"},
        {L"caption", L"HorizontalLayoutUI"},
        {L"title", L"LabelUI"},
        {L"text", L"TextUI"},
        {L"btn_plain", L"ButtonUI"},
        {L"opt_a", L"OptionUI"},
        {L"chk", L"CheckBoxUI"},
        {L"edit", L"EditUI"},
        {L"progress", L"ProgressUI"},
        {L"slider", L"SliderUI"},
        {L"floats", L"ContainerUI"},
        {L"tabs", L"TabLayoutUI"},
        {L"anim_tabs", L"AnimationTabLayoutUI"},
        {L"list", L"ListUI"},
        {L"li0", L"ListLabelElementUI"},
        {L"li2", L"ListContainerElementUI"},
        {L"combo", L"ComboUI"},
        {L"tree", L"TreeViewUI"},
        {L"node_a", L"TreeNodeUI"},
        {L"palette", L"ColorPaletteUI"},
        {L"gif", L"GifAnimUI"},
        {L"bar", L"ScrollBarUI"},
        {L"filler", L"ControlUI"},
    };
    for (const Case& c : cases) {
        CControlUI* control = w.m_pm.FindControl(c.name);
        ASSERT_NE(control, nullptr) << DuiToUtf8(c.name);
        EXPECT_STREQ(control->GetClass(), c.cls) << DuiToUtf8(c.name);
    }
}

TEST_F(SkinTest, AttributeNamesIgnoreCase) {
    CControlUI* c = w.m_pm.FindControl(L"filler");
    c->SetAttribute(L"BkColor", L"#FF010203");
    c->SetAttribute(L"VISIBLE", L"false");
    c->SetAttribute(L"UserData", L"x");
    EXPECT_EQ(c->GetBkColor(), 0xFF010203u);
    EXPECT_FALSE(c->IsVisible());
    EXPECT_EQ(c->GetUserData(), L"x");
}

TEST_F(SkinTest, CommonAttributesReachTheControl) {
    auto* padded = w.Find<CLabelUI>(L"padded");
    EXPECT_EQ(padded->GetTextPadding(), (RECT{4, 2, 4, 2}));
    EXPECT_EQ(padded->GetFont(), 0);
    EXPECT_EQ(padded->GetUserData(), L"note");
    EXPECT_EQ(padded->GetTag(), 7u);
    EXPECT_EQ(padded->GetFixedWidth(), 60);
    EXPECT_EQ(padded->GetFixedHeight(), 20);
    EXPECT_EQ(w.m_pm.FindControl(L"closebtn")->GetToolTip(), L"Close");
    EXPECT_FALSE(w.m_pm.FindControl(L"title")->IsMouseEnabled());
    EXPECT_FALSE(w.m_pm.FindControl(L"btn_disabled")->IsEnabled());
    EXPECT_FALSE(w.m_pm.FindControl(L"hidden")->IsVisible());
    auto* slider = w.Find<CSliderUI>(L"slider");
    EXPECT_EQ(slider->GetValue(), 20);
    EXPECT_EQ(slider->GetMaxValue(), 100);
    EXPECT_EQ(slider->GetChangeStep(), 1);
    auto* list = w.Find<CListUI>(L"list");
    EXPECT_EQ(list->GetItemSelectedBkColor(), 0xFF3399FFu);
    EXPECT_EQ(list->GetItemHotBkColor(), 0xFFDDDDDDu);
    EXPECT_EQ(list->GetItemFont(), 0);
    EXPECT_EQ(list->GetInset(), (RECT{1, 1, 1, 1}));
    EXPECT_NE(list->GetVerticalScrollBar(), nullptr);
    EXPECT_EQ(w.Find<CHorizontalLayoutUI>(L"row_buttons")->GetChildPadding(), 4);
}

TEST(SkinParse, Colours) {
    struct Case {
        const wchar_t* text;
        DWORD value;
    } cases[] = {
        {L"#FF102030", 0xFF102030},
        {L"0xFF102030", 0xFF102030},
        {L"0X80FFFFFF", 0x80FFFFFF},
        {L"#102030", 0xFF102030},
        {L"", 0},
        {L"red", 0},
        {L"#GG000000", 0},
        {L"#1FF0000000", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseColorText(c.text), c.value) << DuiToUtf8(c.text);
}

TEST(SkinParse, Rectangles) {
    EXPECT_EQ(ParseRectText(L"1,2,3,4"), (RECT{1, 2, 3, 4}));
    EXPECT_EQ(ParseRectText(L"-5, 6,7 ,8"), (RECT{-5, 6, 7, 8}));
    EXPECT_EQ(ParseRectText(L"9,10"), (RECT{9, 10, 0, 0}));
    EXPECT_EQ(ParseRectText(L""), (RECT{}));
}

TEST(SkinParse, MissingSkinFileFailsCleanly) {
    UseTestSkins();
    CDialogBuilder b;
    EXPECT_EQ(b.Create(L"no_such_skin.xml"), nullptr);
    EXPECT_NE(b.GetLastError().Find(L"no_such_skin.xml"), -1);
    CDialogBuilder broken;
    EXPECT_EQ(broken.Create(L"<Window><Label name='x'></Window>"), nullptr);
    EXPECT_FALSE(broken.GetLastError().IsEmpty());
}

TEST(SkinParse, TemplatesBuildRowsAgainAndAgain) {
    GalleryWindow w;
    OpenGallery(w);
    auto* list = w.Find<CListUI>(L"list");
    CDialogBuilder builder;
    CControlUI* first = builder.Create(L"row.xml", nullptr, nullptr, &w.m_pm);
    ASSERT_NE(first, nullptr);
    list->Add(first);
    for (int i = 0; i < 3; ++i) {
        CControlUI* row = builder.Create(nullptr, &w.m_pm);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->GetClass(), L"ListContainerElementUI");
        list->Add(row);
    }
    EXPECT_EQ(list->GetCount(), 10);
    // Built into a parent directly.
    CControlUI* direct = builder.Create(nullptr, &w.m_pm, list);
    EXPECT_EQ(list->GetItemIndex(direct), 10);
    ::DestroyWindow(w.GetHWND());
    uitest::ProcessEvents(0);
}

TEST_F(SkinTest, LayoutPlacesChildren) {
    w.m_pm.UpdateLayout();
    struct Case {
        const wchar_t* name;
        RECT pos;
    } cases[] = {
        {L"caption", {0, 0, 480, 30}},
        {L"closebtn", {450, 0, 480, 30}},
        {L"title", {0, 0, 450, 30}},
        {L"btn_plain", {0, 34, 90, 64}},
        {L"btn_sheet", {94, 34, 124, 64}},
        // float children of "floats" (at x 200 in its row): fixed, percentages, centred
        {L"float_fixed", {210, 112, 230, 132}},
        {L"float_pct", {260, 142, 270, 152}},
        {L"float_centre", {258, 140, 262, 144}},
    };
    for (const Case& c : cases) {
        CControlUI* control = w.m_pm.FindControl(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetPos(), c.pos) << DuiToUtf8(c.name);
    }
    // Centred child narrower than the column; a maximum width below the column width wins.
    CControlUI* fixed = w.m_pm.FindControl(L"sized_fixed");
    CControlUI* col = w.m_pm.FindControl(L"sizes");
    EXPECT_EQ(fixed->GetWidth(), 50);
    EXPECT_EQ(fixed->GetX() - col->GetX(), (col->GetWidth() - 50) / 2);
    EXPECT_EQ(w.m_pm.FindControl(L"sized_min")->GetWidth(), 30);
}

TEST_F(SkinTest, TextIdsComeFromTheTextProviderAndReload) {
    CResourceManager::GetInstance()->SetTextQueryInterface(&w);
    CControlUI* label = w.m_pm.FindControl(L"ided");
    label->SetText(L"%[greeting]");
    EXPECT_EQ(label->GetText(), L"Hello");
    w.m_greeting = L"Bonjour";
    CResourceManager::GetInstance()->ReloadText();
    EXPECT_EQ(label->GetText(), L"Bonjour");
    // Unknown ids stay as they are written; plain texts are not touched by a reload.
    label->SetText(L"%[nothing]");
    EXPECT_EQ(label->GetText(), L"%[nothing]");
    CControlUI* plain = w.m_pm.FindControl(L"padded");
    CResourceManager::GetInstance()->ReloadText();
    EXPECT_EQ(plain->GetText(), L"pad");
    CResourceManager::GetInstance()->SetTextQueryInterface(nullptr);
}

}  // namespace
