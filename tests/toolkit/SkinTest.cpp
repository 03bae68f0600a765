// Building windows from skins: window attributes, fonts, defaults, includes, custom tags,
// class names, attribute parsing and layout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "GalleryWindow.h"

namespace {

namespace fs = std::filesystem;

// Builds windows and controls from XML skins and checks the result: attributes, fonts, classes,
// layout, texts fetched by id, includes and deferred parts. Most tests read the gallery window `w`
// of their fixture, while the parse tests call the parsing functions or a CDialogBuilder directly
// and judge failure by a null result together with the builder's last error. Tests of includes and
// deferred parts write their own skins into a temporary directory named after the process id and
// delete it at the end. A test that makes the window the text provider must take it out again
// before the window goes, since the resource manager is shared.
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
    // The client area has the full initial size of 480 by 640: the 30 pixel caption lies inside it
    // and is not taken off.
    EXPECT_EQ(client, (RECT{0, 0, 480, 640}));
}

TEST_F(SkinTest, InitWindowRunsOnceBeforeASingleWindowInit) {
    // Events are pumped first so that a second, late notification would be counted too.
    uitest::ProcessEvents(20);
    EXPECT_EQ(w.initCalls, 1);
    EXPECT_EQ(w.windowInits, 1);
}

TEST(WindowStart, HiddenWindowsAreBuiltAndHearWindowInitToo) {
    UseTestSkins();
    CDuiString instance = CPaintManagerUI::GetInstancePath();
    ASSERT_FALSE(instance.IsEmpty());
    // The path ends in a slash, so a file name can be appended to it directly.
    EXPECT_EQ(instance.Right(1), L"/");
    GalleryWindow w;
    w.Create(nullptr, L"hidden gallery", WS_POPUP, 0);
    EXPECT_FALSE(::IsWindowVisible(w.GetHWND()));
    // Already 1 straight after Create, with no event pumped in between. The windowinit
    // notification is waited for instead, as it may arrive through the event loop.
    EXPECT_EQ(w.initCalls, 1);
    EXPECT_TRUE(uitest::WaitUntil([&] { return w.windowInits == 1; }));
    EXPECT_NE(w.m_pm.FindControl(L"btn_plain"), nullptr);
    // Layout has run although the window was never shown: the caption already spans the full width
    // of 480.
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
    // An id the skin does not define gives null, not the default font, so callers have to check
    // the result.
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
    // The Include tag leaves no control of its own in the tree: what it brings in hangs directly
    // under the control that held the tag.
    EXPECT_EQ(w.m_pm.FindControl(L"included")->GetParent(), w.m_pm.FindControl(L"row_palette"));
    CControlUI* custom = w.m_pm.FindControl(L"custom");
    ASSERT_NE(custom, nullptr);
    EXPECT_STREQ(custom->GetClass(), L"SwatchUI");
    // The colour shows that attributes are also applied to a control made for a custom tag.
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
        // Compares the characters, not the pointers, so it does not matter where a control keeps
        // its class name.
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

// Reads values back through typed getters. The expected numbers come from the gallery skin, so a
// change there has to be followed here.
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

// Eight hex digits after "#", "0x" or "0X" are read as alpha, red, green, blue. Six digits get a
// full alpha, so "#102030" becomes 0xFF102030. Too many digits are refused, not cut: "#1FF0000000"
// gives 0. Since 0 is also the answer for an empty or malformed text, a caller cannot tell a bad
// colour from a fully transparent black.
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

// Blanks around the numbers are skipped and missing numbers count as 0, so "9,10" becomes {9, 10,
// 0, 0} and an empty text an all-zero rectangle.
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
    // Find gives -1 when the text does not occur, so this asks that the message name the file.
    EXPECT_NE(b.GetLastError().Find(L"no_such_skin.xml"), -1);
    CDialogBuilder broken;
    // A text that holds markup is parsed as the skin itself, not taken as a file name. It fails
    // here because the Label is still open when the Window tag closes.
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
        // No file is named this time: the builder still holds the skin from the first call and
        // builds a fresh, independent row from it on each pass.
        CControlUI* row = builder.Create(nullptr, &w.m_pm);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->GetClass(), L"ListContainerElementUI");
        list->Add(row);
    }
    // Four rows were added here, one before the loop and three in it, so the skin itself brings
    // six.
    EXPECT_EQ(list->GetCount(), 10);
    // Built into a parent directly.
    CControlUI* direct = builder.Create(nullptr, &w.m_pm, list);
    // With a parent given, the builder has already added the row, so there is no Add call. As the
    // eleventh row it has index 10.
    EXPECT_EQ(list->GetItemIndex(direct), 10);
    ::DestroyWindow(w.GetHWND());
    uitest::ProcessEvents(0);
}

TEST_F(SkinTest, LayoutPlacesChildren) {
    // Brings the positions up to date now, so that they can be read without waiting for a paint.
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
    // Positions are in window coordinates, not relative to the parent: "float_fixed" is at x 210
    // because its container starts at 200. "closebtn" takes the last 30 of the 480 pixels and
    // "title" gets the 450 that remain. "btn_sheet" starts at 94, 4 pixels past the end of
    // "btn_plain" at 90.
    for (const Case& c : cases) {
        CControlUI* control = w.m_pm.FindControl(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetPos(), c.pos) << DuiToUtf8(c.name);
    }
    // Centred child narrower than the column; a maximum width below the column width wins.
    CControlUI* fixed = w.m_pm.FindControl(L"sized_fixed");
    CControlUI* col = w.m_pm.FindControl(L"sizes");
    EXPECT_EQ(fixed->GetWidth(), 50);
    // Both x values are in window coordinates, so their difference is the offset inside the
    // column. The division drops a half: a column 101 wide would give 25.
    EXPECT_EQ(fixed->GetX() - col->GetX(), (col->GetWidth() - 50) / 2);
    EXPECT_EQ(w.m_pm.FindControl(L"sized_min")->GetWidth(), 30);
}

TEST_F(SkinTest, TextIdsComeFromTheTextProviderAndReload) {
    // The shared resource manager is given the address of this window, so the test has to clear it
    // again at its end.
    CResourceManager::GetInstance()->SetTextQueryInterface(&w);
    CControlUI* label = w.m_pm.FindControl(L"ided");
    label->SetText(L"%[greeting]");
    // GetText gives the resolved text, yet the id must be remembered as well, or the reload below
    // could not turn "Hello" into "Bonjour".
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

// Tool tips and menu items name their texts by id as control texts do, and follow a reload.
TEST_F(SkinTest, ToolTipsAndMenuItemsTakeTheirTextsByIdToo) {
    CResourceManager::GetInstance()->SetTextQueryInterface(&w);
    CControlUI* label = w.m_pm.FindControl(L"ided");
    label->SetToolTip(L"%[greeting]");
    EXPECT_EQ(label->GetToolTip(), L"Hello");
    // The menu is built from markup passed in directly. One item has ids the provider knows, the
    // other a plain text and an unknown id, so one reload covers all these cases.
    CMenuWnd* menu = CMenuWnd::CreateMenu(
        nullptr,
        L"<Window size='120,0'><VerticalLayout><Menu name='menu_list'>"
        L"<MenuElement name='hello' text='%[greeting]' tooltip='%[greeting]' height='26'/>"
        L"<MenuElement name='plain' text='Plain' tooltip='%[nothing]' height='26'/>"
        L"</Menu></VerticalLayout></Window>",
        POINT{10, 10}, &w.m_pm);
    ASSERT_TRUE(menu->IsOpen());
    CControlUI* item = menu->m_pm.FindControl(L"hello");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetText(), L"Hello");
    EXPECT_EQ(item->GetToolTip(), L"Hello");
    w.m_greeting = L"Bonjour";
    // A single call refreshes two windows: the label's tool tip in the gallery and the item in the
    // open menu.
    CResourceManager::GetInstance()->ReloadText();
    EXPECT_EQ(label->GetToolTip(), L"Bonjour");
    EXPECT_EQ(item->GetText(), L"Bonjour");
    EXPECT_EQ(item->GetToolTip(), L"Bonjour");
    // Plain texts stay; an id nobody knows stays as it is written.
    EXPECT_EQ(menu->m_pm.FindControl(L"plain")->GetText(), L"Plain");
    EXPECT_EQ(menu->m_pm.FindControl(L"plain")->GetToolTip(), L"%[nothing]");
    // A plain text replaces the id for good: the reload that follows must not bring "Bonjour"
    // back.
    label->SetToolTip(L"plain tip");
    CResourceManager::GetInstance()->ReloadText();
    EXPECT_EQ(label->GetToolTip(), L"plain tip");
    // The menu is deleted by the test itself, while the gallery window whose paint manager it was
    // given still exists.
    delete menu;
    uitest::ProcessEvents(0);
    CResourceManager::GetInstance()->SetTextQueryInterface(nullptr);
}

// Include trees that would build forever are refused whole, with a message that names the
// fault; sound trees, repeats and deep but bounded chains still build.
TEST(SkinParse, IncludeTreesThatNeverEndAreRefused) {
    UseTestSkins();
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("talq_include_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Full paths are used in the include tags, so finding a file does not depend on the resource
    // directory.
    auto file = [&](const std::string& name) { return (dir / name).string(); };
    auto write = [&](const std::string& name, const std::string& body) {
        std::ofstream(file(name)) << "<?xml version=\"1.0\"?>\n<Window>" << body << "</Window>\n";
    };
    // An empty `count` leaves the attribute out altogether, which is different from writing
    // count="0": the first builds the file once, the second not at all.
    auto include = [&](const std::string& name, const std::string& count = "") {
        return "<Include source=\"" + file(name) + "\"" +
               (count.empty() ? "" : " count=\"" + count + "\"") + "/>";
    };
    write("leaf.xml", "<Label name=\"leaf\"/>");
    write("self.xml", "<VerticalLayout>" + include("self.xml") + "</VerticalLayout>");
    write("a.xml", "<Label name=\"a\"/>" + include("b.xml"));
    write("b.xml", "<HorizontalLayout>" + include("a.xml") + "</HorizontalLayout>");
    // chainN includes chainN+1; chain17 is the leaf: 17 levels below chain1's includer.
    for (int i = 1; i <= 17; ++i) {
        write("chain" + std::to_string(i) + ".xml",
              i < 17 ? include("chain" + std::to_string(i + 1) + ".xml") : "<Label/>");
    }
    // The same file twice side by side is no cycle.
    write("twice.xml", include("leaf.xml") + include("leaf.xml"));

    struct Case {
        const char* what;
        std::string body;  // children of the skin's Window
        const char* error;  // part of the error text; null: builds
        int children;       // children built into the parent when it builds
    } cases[] = {
        {"self include", "<Label name=\"first\"/>" + include("self.xml"), "include cycle", 0},
        {"A -> B -> A", include("a.xml"), "include cycle", 0},
        {"huge count", include("leaf.xml", "2000000000"), "count", 0},
        {"count past the limit", include("leaf.xml", "257"), "count", 0},
        {"negative count", include("leaf.xml", "-3"), "count", 0},
        {"count that is no number", include("leaf.xml", "many"), "count", 0},
        {"17 levels", include("chain1.xml"), "deeper than 16", 0},
        {"16 levels", include("chain2.xml"), nullptr, 1},
        {"normal include", include("leaf.xml"), nullptr, 1},
        {"repeated include", include("leaf.xml", "3"), nullptr, 3},
        {"a file twice", include("twice.xml"), nullptr, 2},
        {"count 0", include("leaf.xml", "0"), nullptr, 0},
    };
    for (const Case& c : cases) {
        // A fresh parent for each case, so its child count belongs to that case alone.
        CVerticalLayoutUI parent;
        CDialogBuilder b;
        std::string xml = "<Window>" + c.body + "</Window>";
        // The converted text is a temporary that lives until the end of this statement, long
        // enough for the builder to read it.
        CControlUI* built = b.Create(Utf8ToDui(xml).GetData(), nullptr, nullptr, nullptr, &parent);
        std::string error = DuiToUtf8(b.GetLastError());
        if (c.error) {
            EXPECT_EQ(built, nullptr) << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        } else {
            EXPECT_TRUE(error.empty()) << c.what << ": " << error;
        }
        // For a refused skin the parent must stay empty. The self include case puts a sound label
        // before the faulty tag, and even that label must not be left behind.
        EXPECT_EQ(parent.GetCount(), c.children) << c.what;
    }
    // The cycle's message names the files on the way round.
    CDialogBuilder cycle;
    // The skin is opened as a file this time, so a.xml is itself part of the chain, and the cycle
    // closes when b.xml asks for it again.
    EXPECT_EQ(cycle.Create(Utf8ToDui(file("a.xml")).GetData()), nullptr);
    std::string error = DuiToUtf8(cycle.GetLastError());
    // The expected text starts with the bare "a.xml", so it matches whether or not the message
    // puts a directory before the first name.
    EXPECT_NE(error.find("a.xml -> " + file("b.xml") + " -> " + file("a.xml")), std::string::npos)
        << error;
    fs::remove_all(dir);
}


// Parts of a skin marked defer="true" are built when first needed: a lookup that would miss
// them, or BuildDeferred. Until then a hidden stand-in holds their place, so a built part lands
// where the skin put it, a tab page keeps its number and, if it was chosen meanwhile, shows.
class DeferredSkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestSkins();
        dir = fs::temp_directory_path() / ("talq_defer_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        Write("page1.xml", "<VerticalLayout name=\"page1\"><Option name=\"p1_opt\" group=\"g\"/>"
                           "<Swatch name=\"p1_custom\"/></VerticalLayout>");
        Write("part.xml", "<Label name=\"part_a\"/><Label name=\"part_b\"/>");
        // missing.xml is never written, so its include is the one part that cannot be built. The
        // tab layout starts on page 0, which leaves page 1, the deferred one, unselected.
        Write("main.xml",
              "<VerticalLayout name=\"root\"><TabLayout name=\"tabs\" selectedid=\"0\">"
              "<Label name=\"page0\"/>" + Include("page1.xml") + "<Label name=\"page2\"/>"
              "</TabLayout><HorizontalLayout name=\"row\"><Label name=\"before\"/>" +
                  Include("part.xml") + Include("missing.xml") +
                  "<Label name=\"after\"/></HorizontalLayout></VerticalLayout>",
              " size=\"300,200\"");
        w = std::make_unique<GalleryWindow>(Utf8ToDui((dir / "main.xml").string()));
        w->Create(nullptr, L"deferred", WS_POPUP, 0, 0, 0, 300, 200);
        // Both names stand in the main skin, so these lookups succeed at once and leave the
        // deferred parts unbuilt for the tests.
        tabs = w->Find<CTabLayoutUI>(L"tabs");
        row = w->Find<CHorizontalLayoutUI>(L"row");
        ASSERT_NE(tabs, nullptr);
        ASSERT_NE(row, nullptr);
    }
    // The window object is freed only after its window is destroyed and the events are pumped.
    // `tabs` and `row` point into that window and must not be used after this.
    void TearDown() override {
        ::DestroyWindow(w->GetHWND());
        uitest::ProcessEvents(0);
        w.reset();
        fs::remove_all(dir);
    }
    // `attrs` is joined straight to the tag name, so it has to begin with a blank, as in "
    // size=...".
    void Write(const std::string& name, const std::string& body, const std::string& attrs = "") {
        std::ofstream(dir / name) << "<?xml version=\"1.0\"?>\n<Window" << attrs << ">" << body
                                  << "</Window>\n";
    }
    std::string Include(const std::string& name) {
        return "<Include source=\"" + (dir / name).string() + "\" defer=\"true\"/>";
    }
    std::vector<std::string> Names(IContainerUI* c) {
        std::vector<std::string> out;
        for (int i = 0; i < c->GetCount(); ++i) out.push_back(DuiToUtf8(c->GetItemAt(i)->GetName()));
        return out;
    }
    static inline const std::vector<std::string> kBuiltTabs{"page0", "page1", "page2"};
    static inline const std::vector<std::string> kBuiltRow{"before", "part_a", "part_b", "", "after"};
    fs::path dir;
    std::unique_ptr<GalleryWindow> w;
    CTabLayoutUI* tabs = nullptr;
    CHorizontalLayoutUI* row = nullptr;
};

TEST_F(DeferredSkinTest, ALookupThatWouldMissBuildsEveryPartInItsPlace) {
    EXPECT_TRUE(w->m_pm.HasDeferred());
    EXPECT_EQ(Names(tabs), (std::vector<std::string>{"page0", "", "page2"}));
    EXPECT_EQ(Names(row), (std::vector<std::string>{"before", "", "", "after"}));
    // The stand-in page is chosen before it exists; it shows once built.
    ASSERT_TRUE(tabs->SelectItem(1, false));

    // This name occurs only inside page1.xml, so the search misses at first and sets off the
    // building. The parts in the row are built along with it, though they have nothing to do with
    // the name.
    CControlUI* option = w->m_pm.FindControl(L"p1_opt");
    ASSERT_NE(option, nullptr);
    // No part counts as waiting any more, not even missing.xml, which could not be built.
    EXPECT_FALSE(w->m_pm.HasDeferred());
    EXPECT_EQ(Names(tabs), kBuiltTabs);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_TRUE(tabs->GetItemAt(1)->IsVisible());
    EXPECT_FALSE(tabs->GetItemAt(0)->IsVisible());
    EXPECT_FALSE(tabs->GetItemAt(2)->IsVisible());
    // Built as the skin builds: custom tags through the window, groups, parents, the manager.
    EXPECT_STREQ(w->m_pm.FindControl(L"p1_custom")->GetClass(), L"SwatchUI");
    ASSERT_NE(w->m_pm.GetOptionGroup(L"g"), nullptr);
    // Find gives the position in the group, so 0 means the option was entered and is the first
    // member.
    EXPECT_EQ(w->m_pm.GetOptionGroup(L"g")->Find(option), 0);
    EXPECT_EQ(option->GetManager(), &w->m_pm);
    EXPECT_EQ(tabs->GetItemAt(1)->GetParent(), tabs);
    // Two roots keep their order; a file that cannot be built leaves its stand-in.
    EXPECT_EQ(Names(row), kBuiltRow);
    EXPECT_EQ(w->m_pm.FindControl(L"part_b")->GetParent(), row);
    EXPECT_EQ(w->m_pm.FindControl(L"nothing_like_it"), nullptr);
    // Moving on to another page hides the late one, so it now behaves like a page that was there
    // from the start.
    ASSERT_TRUE(tabs->SelectItem(2, false));
    EXPECT_TRUE(tabs->GetItemAt(2)->IsVisible());
    EXPECT_FALSE(tabs->GetItemAt(1)->IsVisible());
}

TEST_F(DeferredSkinTest, BuildDeferredBuildsWhatIsLeftAndAStandInRemovedTakesItsPart) {
    // The tab page's stand-in goes before its turn: its part is never built.
    ASSERT_TRUE(tabs->RemoveAt(1));
    // The two parts in the row are still waiting; only the one for the tab page is gone.
    EXPECT_TRUE(w->m_pm.HasDeferred());
    w->m_pm.BuildDeferred();
    EXPECT_FALSE(w->m_pm.HasDeferred());
    EXPECT_EQ(Names(tabs), (std::vector<std::string>{"page0", "page2"}));
    EXPECT_EQ(Names(row), kBuiltRow);
    EXPECT_EQ(w->m_pm.FindControl(L"p1_opt"), nullptr);
    // The removed page lay behind the selected one, so the selection keeps its number.
    EXPECT_EQ(tabs->GetCurSel(), 0);
}

}  // namespace
