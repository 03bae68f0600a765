// The option that is also a container: every non-floating child fills the inset client
// area, floating children sit at their float place, and it never scrolls.
#include <gtest/gtest.h>

#include "GalleryWindow.h"
#include "toolkit/VerticalLayoutExUI.h"

namespace {

// Loads verex.xml and builds the tested class when the markup asks for VerticalLayoutEx. For other
// names it returns nullptr, which means this window has no control of its own to offer.
class VerExWindow : public GalleryWindow {
public:
    VerExWindow() : GalleryWindow(L"verex.xml") {}
    CControlUI* CreateControl(LPCTSTR className) override {
        if (CDuiString(className) == L"VerticalLayoutEx") return new CVerticalLayoutExUI;
        return nullptr;
    }
};

class VerticalLayoutExTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenGallery(w);
        // Lay out now, so that tests can read positions and click points at once without running a
        // layout themselves.
        w.m_pm.UpdateLayout();
        // GetInterface returns a void*, so the first cast must name the type the pointer was
        // stored as, here IContainerUI. Only from there can the second cast adjust the address to
        // the whole object; going straight from void* to CVerticalLayoutExUI would skip that
        // adjustment.
        vex = static_cast<CVerticalLayoutExUI*>(static_cast<IContainerUI*>(
            w.m_pm.FindControl(L"vex")->GetInterface(L"CVerticalLayoutExUI")));
        ASSERT_NE(vex, nullptr);
    }
    // A test may already have closed the window, hence the handle check. The events are then run
    // while w still exists, because fixture members are destroyed only after TearDown.
    void TearDown() override {
        if (w.GetHWND()) ::DestroyWindow(w.GetHWND());
        uitest::ProcessEvents(0);
    }
    VerExWindow w;
    // Borrowed from the window's control tree and set in SetUp; the fixture does not delete it.
    CVerticalLayoutExUI* vex = nullptr;
};

TEST_F(VerticalLayoutExTest, IdentityAndInterfaces) {
    CControlUI* c = w.m_pm.FindControl(L"vex");
    EXPECT_STREQ(c->GetClass(), L"ContainerUI");
    // The same object has several bases at possibly different addresses. As the result is a void*,
    // vex is cast to the base that each name stands for before comparing.
    EXPECT_EQ(c->GetInterface(L"icontainer"), static_cast<IContainerUI*>(vex));
    EXPECT_EQ(c->GetInterface(L"COptionUI"), static_cast<COptionUI*>(vex));
    EXPECT_EQ(c->GetInterface(L"Control"), c);
    // Other names get the plain control's answer, not the option's or the button's.
    EXPECT_EQ(c->GetInterface(L"Option"), nullptr);
    EXPECT_EQ(c->GetInterface(L"Button"), nullptr);
    EXPECT_EQ(vex->GetCount(), 3);
    EXPECT_EQ(vex->GetInset(), (RECT{10, 10, 10, 10}));
    EXPECT_EQ(vex->GetChildPadding(), 5);
    EXPECT_EQ(vex->GetChildAlign(), 1u);
    EXPECT_EQ(vex->GetChildVAlign(), 8u);
}

TEST_F(VerticalLayoutExTest, ChildrenFillTheClientAreaAndOverlap) {
    EXPECT_EQ(w.m_pm.FindControl(L"vex")->GetPos(), (RECT{0, 0, 150, 100}));
    // The inset of 10 on each side turns 0,0,150,100 into 10,10,140,90, and both non-floating
    // children start from that corner.
    EXPECT_EQ(vex->GetClientPos(), (RECT{10, 10, 140, 90}));
    EXPECT_EQ(w.m_pm.FindControl(L"first")->GetPos(), (RECT{10, 10, 140, 90}));
    // The maximum width wins, left-aligned whatever "childalign" says.
    EXPECT_EQ(w.m_pm.FindControl(L"second")->GetPos(), (RECT{10, 10, 50, 90}));
    // The floating child's top of 9 lies above the client area's top of 10, so the inset does not
    // confine it.
    EXPECT_EQ(w.m_pm.FindControl(L"switch")->GetPos(), (RECT{34, 9, 67, 15}));
    // The later child is painted over the earlier.
    EXPECT_EQ(uitest::PixelAt(w.GetHWND(), 30, 50), 0xFF00FF00u);
    // x = 100 is right of second's edge at 50, so first is no longer covered there.
    EXPECT_EQ(uitest::PixelAt(w.GetHWND(), 100, 50), 0xFFFF0000u);
    // x = 5 falls in the left inset, which the filling children leave free.
    EXPECT_EQ(uitest::PixelAt(w.GetHWND(), 5, 50), 0xFF000000u);
    // The right edge is exclusive, so x = 50 is already outside second but inside switch (34 to
    // 67, 9 to 15), which shows on top of first.
    EXPECT_EQ(uitest::PixelAt(w.GetHWND(), 50, 12), 0xFF0000FFu);
}

TEST_F(VerticalLayoutExTest, NeverScrolls) {
    EXPECT_EQ(vex->GetVerticalScrollBar(), nullptr);
    EXPECT_EQ(vex->GetHorizontalScrollBar(), nullptr);
    vex->SetScrollPos(SIZE{0, 40});
    vex->LineDown();
    vex->EndDown();
    EXPECT_EQ(vex->GetScrollPos(), (SIZE{}));
    EXPECT_EQ(vex->GetScrollRange(), (SIZE{}));
    // A scroll offset kept somewhere would shift the children at the next layout, so one is run
    // before first is checked again.
    w.m_pm.UpdateLayout();
    EXPECT_EQ(w.m_pm.FindControl(L"first")->GetPos(), (RECT{10, 10, 140, 90}));
    // The step size is a plain stored setting: 0 is accepted and read back unchanged, although
    // nothing scrolls.
    vex->SetScrollStepSize(0);
    EXPECT_EQ(vex->GetScrollStepSize(), 0);
    vex->SetScrollStepSize(12);
    EXPECT_EQ(vex->GetScrollStepSize(), 12);
}

TEST_F(VerticalLayoutExTest, ClicksOnMouseDeadChildrenActivateTheOption) {
    uitest::ClickAt(w.m_pm, POINT{100, 50});
    EXPECT_TRUE(vex->IsSelected());
    // The order matters too: the click is heard before the selection change.
    EXPECT_EQ(w.Sequence(), (std::vector<std::string>{"click:vex", "selectchanged:vex"}));
    // The group still works: the other member takes the selection.
    uitest::Click(w.m_pm, L"other");
    EXPECT_FALSE(vex->IsSelected());
    // A child that takes the mouse gets its own click.
    w.heard.clear();
    uitest::Click(w.m_pm, L"switch");
    EXPECT_EQ(w.clicks.back(), "switch");
    // The switch keeps its click to itself; had it also reached the option, vex would be selected
    // again.
    EXPECT_FALSE(vex->IsSelected());
}

// A click in the inset reaches a control inside a floating child only when that control
// floats itself; otherwise the option takes it.
TEST_F(VerticalLayoutExTest, ClicksInTheInsetReachOnlyFloatingControls) {
    auto* band = new CHorizontalLayoutUI;
    band->SetName(L"band");
    band->SetFloat(true);
    // The band covers 0,0 to 150,10, exactly the top inset. Its badge takes x 120 to 140, so x =
    // 60 hits inner and x = 130 hits the badge.
    band->SetFixedXY(SIZE{0, 0});
    band->SetFixedWidth(150);
    band->SetFixedHeight(10);
    auto* inner = new CButtonUI;
    inner->SetName(L"inner");
    band->Add(inner);
    auto* badge = new CButtonUI;
    badge->SetName(L"badge");
    badge->SetFloat(true);
    badge->SetFixedXY(SIZE{120, 0});
    badge->SetFixedWidth(20);
    badge->SetFixedHeight(10);
    band->Add(badge);
    ASSERT_TRUE(vex->Add(band));
    w.m_pm.UpdateLayout();
    // Guards the clicks below: if inner did not reach into the inset, a click at y = 5 would miss
    // it and the option would win for the wrong reason.
    ASSERT_EQ(inner->GetPos().top, 0);
    // Inside the top inset, over the band's non-floating child: the option.
    uitest::ClickAt(w.m_pm, POINT{60, 5});
    EXPECT_TRUE(vex->IsSelected());
    EXPECT_EQ(w.clicks.back(), "vex");
    // Over the floating badge: the badge.
    uitest::ClickAt(w.m_pm, POINT{130, 5});
    EXPECT_EQ(w.clicks.back(), "badge");
}

TEST_F(VerticalLayoutExTest, FindSelectable) {
    auto* solo = new CVerticalLayoutExUI;
    auto* item = new CListLabelElementUI;
    auto* hidden = new CListLabelElementUI;
    hidden->SetVisible(false);
    solo->Add(item);
    solo->Add(new CControlUI);
    solo->Add(hidden);
    // Index 5 is past the last child, 2, yet the backward search still works: it passes over the
    // hidden item and the plain control and ends at 0.
    EXPECT_EQ(solo->FindSelectable(5, false), 0);
    // Searching forward from 1 does not wrap round to the selectable item at 0.
    EXPECT_EQ(solo->FindSelectable(1, true), -1);
    item->SetEnabled(false);
    EXPECT_EQ(solo->FindSelectable(5, false), -1);
    auto* empty = new CVerticalLayoutExUI;
    EXPECT_EQ(empty->FindSelectable(0, true), -1);
    // Neither container was added to the window, so the test deletes both. The children were
    // handed to solo and are not deleted separately.
    delete solo;
    delete empty;
}

TEST_F(VerticalLayoutExTest, ItemsAddMoveAndRemove) {
    CControlUI* first = w.m_pm.FindControl(L"first");
    CControlUI* second = w.m_pm.FindControl(L"second");
    EXPECT_EQ(vex->GetItemIndex(second), 1);
    EXPECT_TRUE(vex->SetItemIndex(second, 0));
    EXPECT_EQ(vex->GetItemAt(0), second);
    // A control that is not a child of this container is refused rather than adopted.
    EXPECT_FALSE(vex->SetItemIndex(w.m_pm.FindControl(L"other"), 0));
    EXPECT_EQ(vex->GetItemAt(-1), nullptr);
    EXPECT_EQ(vex->GetItemAt(3), nullptr);
    EXPECT_FALSE(vex->Add(nullptr));
    auto* extra = new CControlUI;
    extra->SetName(L"extra");
    EXPECT_TRUE(vex->AddAt(extra, 1));
    EXPECT_EQ(extra->GetManager(), &w.m_pm);
    EXPECT_EQ(extra->GetParent(), static_cast<CControlUI*>(vex));
    EXPECT_TRUE(vex->Remove(first));
    // The pointer may still be passed here because removal delays the deletion. Running events
    // between the two calls would leave first dangling.
    EXPECT_FALSE(vex->Remove(first));
    EXPECT_FALSE(vex->RemoveAt(9));
    // Removed children go through the delayed clean-up: gone once messages ran.
    uitest::ProcessEvents(0);
    EXPECT_EQ(w.m_pm.FindControl(L"first"), nullptr);
    vex->RemoveAll();
    EXPECT_EQ(vex->GetCount(), 0);
}

TEST_F(VerticalLayoutExTest, VisibilityAndEnabledReachTheChildren) {
    CControlUI* first = w.m_pm.FindControl(L"first");
    vex->SetVisible(false);
    EXPECT_FALSE(first->IsVisible());
    vex->SetVisible(true);
    EXPECT_TRUE(first->IsVisible());
    vex->SetEnabled(false);
    EXPECT_FALSE(first->IsEnabled());
    vex->SetEnabled(true);
    EXPECT_TRUE(first->IsEnabled());
    // Moving carries the visible children along.
    vex->Move(SIZE{5, 5}, false);
    // Each edge has moved by 5 from 10,10,140,90. No layout runs in between, so Move itself must
    // have shifted the child.
    EXPECT_EQ(first->GetPos(), (RECT{15, 15, 145, 95}));
}

// Works on a control without window or manager. "INSET" shows that attribute names ignore case,
// while selectedimage and group must get through to the option part.
TEST(VerticalLayoutExAttributes, InsetAlignmentAndPassThrough) {
    CVerticalLayoutExUI v;
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
    } cases[] = {
        {L"INSET", L"1,2,3,4"},  {L"childalign", L"Center"}, {L"childvalign", L"vcenter"},
        {L"childpadding", L"7"}, {L"mousechild", L"false"},  {L"selectedimage", L"magenta.png"},
        {L"group", L"g2"}};
    for (const Case& c : cases) v.SetAttribute(c.name, c.value);
    EXPECT_EQ(v.GetInset(), (RECT{1, 2, 3, 4}));
    EXPECT_EQ(v.GetChildAlign(), 0u);  // values are compared exactly
    EXPECT_EQ(v.GetChildVAlign(), 4u);
    EXPECT_EQ(v.GetChildPadding(), 7);
    EXPECT_FALSE(v.IsMouseChildEnabled());
    EXPECT_EQ(v.GetSelectedImage(), L"magenta.png");
    EXPECT_EQ(v.GetGroup(), L"g2");
}

}  // namespace
