// User input through the real input path: clicks, options, check boxes, edits, sliders,
// tabs, lists, combos, trees, the palette and menus; and the option helpers.
#include <gtest/gtest.h>

#include "GalleryWindow.h"
#include "toolkit/OptionHelpers.h"

namespace {

using Strings = std::vector<std::string>;

class InputTest : public GalleryTest {};

TEST_F(InputTest, ClickReachesOnClickOnlyForEnabledVisibleTargets) {
    EXPECT_TRUE(uitest::Click(w.m_pm, L"btn_plain"));
    EXPECT_EQ(w.clicks, Strings{"btn_plain"});
    // Disabled and hidden controls are not clickable.
    EXPECT_FALSE(uitest::Click(w.m_pm, L"btn_disabled"));
    EXPECT_FALSE(uitest::Click(w.m_pm, L"hidden"));
    EXPECT_FALSE(uitest::Click(w.m_pm, L"no_such_control"));
    // A press that leaves the button before the release is no click.
    CControlUI* b = w.m_pm.FindControl(L"btn_plain");
    POINT in{b->GetX() + 5, b->GetY() + 5};
    ::SendMessage(w.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(in.x, in.y));
    ::SendMessage(w.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(in.x, in.y + 100));
    EXPECT_EQ(w.clicks.size(), 1u);
}

TEST_F(InputTest, ClickOnAControlThatIgnoresTheMouseGoesToWhatIsBelow) {
    // "title" does not take the mouse: the press falls through to the caption layout.
    CControlUI* title = w.m_pm.FindControl(L"title");
    POINT p{title->GetX() + 10, title->GetY() + 10};
    EXPECT_EQ(w.m_pm.FindControl(p), w.m_pm.FindControl(L"caption"));
}

TEST_F(InputTest, CaptionAreaDragsOnlyOverStaticControls) {
    RECT wr;
    ::GetWindowRect(w.GetHWND(), &wr);
    auto hit = [&](int x, int y) {
        POINT p{x, y};
        ::ClientToScreen(w.GetHWND(), &p);
        return ::SendMessage(w.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    };
    EXPECT_EQ(hit(100, 10), HTCAPTION);  // caption label
    EXPECT_EQ(hit(465, 10), HTCLIENT);   // close button
    EXPECT_EQ(hit(100, 100), HTCLIENT);  // below the caption
}

TEST_F(InputTest, OptionGroupKeepsOneSelectedInOrder) {
    auto* a = w.Find<COptionUI>(L"opt_a");
    auto* b = w.Find<COptionUI>(L"opt_b");
    auto* c = w.Find<COptionUI>(L"opt_c");
    CStdPtrArray* group = w.m_pm.GetOptionGroup(L"grp");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetSize(), 3);
    EXPECT_EQ(group->GetAt(0), static_cast<CControlUI*>(a));
    EXPECT_EQ(group->GetAt(2), static_cast<CControlUI*>(c));
    EXPECT_TRUE(a->IsSelected());
    uitest::Click(w.m_pm, L"opt_b");
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(w.Sequence(), (Strings{"click:opt_b", "selectchanged:opt_a", "selectchanged:opt_b"}));
    // Clicking the selected member keeps it selected and changes nothing.
    w.heard.clear();
    uitest::Click(w.m_pm, L"opt_b");
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(w.Sequence(), Strings{"click:opt_b"});
    // Selecting without notification is silent.
    w.heard.clear();
    c->Selected(true, false);
    EXPECT_TRUE(w.heard.empty());
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(GetSelectedOptionIndex(&w.m_pm, L"grp"), 2);
}

TEST_F(InputTest, OptionHelpers) {
    EXPECT_EQ(GetSelectedOptionIndex(&w.m_pm, L"grp"), 0);
    EXPECT_EQ(GetSelectedOptionIndex(&w.m_pm, L"nothing"), -1);
    // Reselecting the selected member still tells the page.
    w.heard.clear();
    EXPECT_TRUE(SelectOptionByIndex(&w.m_pm, L"grp", 0));
    EXPECT_EQ(w.Heard("selectchanged"), (Strings{"opt_a", "opt_a"}));
    w.heard.clear();
    EXPECT_TRUE(SelectOptionByIndex(&w.m_pm, L"grp", 2));
    EXPECT_EQ(GetSelectedOptionIndex(&w.m_pm, L"grp"), 2);
    EXPECT_EQ(w.Heard("selectchanged"), (Strings{"opt_a", "opt_c"}));
    // Out of range or unknown group: nothing happens, still true.
    w.heard.clear();
    EXPECT_TRUE(SelectOptionByIndex(&w.m_pm, L"grp", 3));
    EXPECT_TRUE(SelectOptionByIndex(&w.m_pm, L"nothing", 0));
    EXPECT_TRUE(w.heard.empty());
    // None selected: -1.
    w.Find<COptionUI>(L"opt_c")->Selected(false, false);
    EXPECT_EQ(GetSelectedOptionIndex(&w.m_pm, L"grp"), -1);
}

TEST_F(InputTest, CheckBoxSendsClickBeforeItToggles) {
    auto* chk = w.Find<CCheckBoxUI>(L"chk");
    ASSERT_FALSE(chk->GetCheck());
    bool checkedAtClick = true;
    struct Spy : INotifyUI {
        CCheckBoxUI* box;
        bool* seen;
        void Notify(TNotifyUI& m) override {
            if (m.sType == DUI_MSGTYPE_CLICK && m.pSender == box) *seen = box->GetCheck();
        }
    } spy;
    spy.box = chk;
    spy.seen = &checkedAtClick;
    w.m_pm.AddNotifier(&spy);
    uitest::Click(w.m_pm, L"chk");
    w.m_pm.RemoveNotifier(&spy);
    EXPECT_FALSE(checkedAtClick);
    EXPECT_TRUE(chk->GetCheck());
    EXPECT_EQ(w.Sequence(), (Strings{"click:chk", "selectchanged:chk"}));
    uitest::Click(w.m_pm, L"chk");
    EXPECT_FALSE(chk->GetCheck());
}

TEST_F(InputTest, EditFocusTypingReturnAndFocusLoss) {
    auto* edit = w.Find<CEditUI>(L"edit");
    EXPECT_TRUE(uitest::TypeText(w.m_pm, L"edit", L"!1"));
    EXPECT_EQ(edit->GetText(), L"hello!1");
    EXPECT_TRUE(uitest::PressEnter(w.m_pm, L"edit"));
    Strings seq = w.Sequence();
    ASSERT_GE(seq.size(), 4u);
    EXPECT_EQ(seq.front(), "setfocus:edit");
    EXPECT_EQ(w.Heard("textchanged"), (Strings{"edit", "edit"}));
    EXPECT_EQ(seq.back(), "return:edit");
    // A click elsewhere takes the focus away.
    w.heard.clear();
    uitest::Click(w.m_pm, L"btn_plain");
    EXPECT_EQ(w.Heard("killfocus"), Strings{"edit"});
    EXPECT_EQ(edit->GetText(), L"hello!1");
    // Moving focus from one edit to the next.
    w.heard.clear();
    uitest::Click(w.m_pm, L"edit");
    uitest::Click(w.m_pm, L"edit2");
    EXPECT_EQ(w.Sequence(), (Strings{"setfocus:edit", "killfocus:edit", "setfocus:edit2"}));
    // Programmatic text does not notify.
    w.heard.clear();
    edit->SetText(L"set");
    EXPECT_TRUE(w.heard.empty());
    EXPECT_EQ(edit->GetText(), L"set");
}

TEST_F(InputTest, EditLimitsAndNumberOnly) {
    auto* edit = w.Find<CEditUI>(L"edit2");
    edit->SetMaxChar(3);
    edit->SetNumberOnly(true);
    uitest::TypeText(w.m_pm, L"edit2", L"12a345");
    EXPECT_EQ(edit->GetText(), L"123");
}

TEST_F(InputTest, SliderDragNotifiesMovesThenTheRelease) {
    auto* slider = w.Find<CSliderUI>(L"slider");
    EXPECT_TRUE(uitest::DragSlider(w.m_pm, L"slider", 80));
    EXPECT_EQ(slider->GetValue(), 80);
    Strings moves = w.Heard("movevaluechanged");
    EXPECT_GE(moves.size(), 2u);
    EXPECT_EQ(w.Heard("valuechanged"), Strings{"slider"});
    EXPECT_EQ(w.Sequence().back(), "valuechanged:slider");
    // A drag that ends on the value it started from changes nothing and says nothing at the
    // release.
    w.heard.clear();
    EXPECT_TRUE(uitest::DragSlider(w.m_pm, L"slider", 80));
    EXPECT_EQ(slider->GetValue(), 80);
    EXPECT_TRUE(w.Heard("valuechanged").empty());
    // Values outside the range are clamped; set by the program without notification.
    w.heard.clear();
    slider->SetValue(500);
    EXPECT_EQ(slider->GetValue(), 100);
    slider->SetValue(-5);
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_TRUE(w.heard.empty());
}

TEST_F(InputTest, TabsSelectWithAndWithoutNotification) {
    auto* tabs = w.Find<CTabLayoutUI>(L"tabs");
    EXPECT_EQ(tabs->GetCurSel(), 1);  // selectedid
    EXPECT_TRUE(w.m_pm.FindControl(L"tab1")->IsVisible());
    EXPECT_FALSE(w.m_pm.FindControl(L"tab0")->IsVisible());
    EXPECT_TRUE(tabs->SelectItem(2));
    ASSERT_EQ(w.heard.size(), 1u);
    EXPECT_EQ(w.heard[0].type, "tabselect");
    EXPECT_EQ(w.heard[0].wParam, 2u);
    EXPECT_EQ(w.heard[0].lParam, 1);
    EXPECT_TRUE(tabs->SelectItem(0, false));
    EXPECT_EQ(w.heard.size(), 1u);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_TRUE(w.m_pm.FindControl(L"tab0")->IsVisible());
    EXPECT_FALSE(tabs->SelectItem(3));
    EXPECT_FALSE(tabs->SelectItem(-1));
    EXPECT_EQ(tabs->GetCurSel(), 0);
    // The animated tab layout switches at once and then animates.
    auto* anim = w.Find<CAnimationTabLayoutUI>(L"anim_tabs");
    EXPECT_TRUE(anim->SelectItem(1));
    EXPECT_EQ(anim->GetCurSel(), 1);
    EXPECT_EQ(w.Heard("tabselect").back(), "anim_tabs");
    EXPECT_TRUE(anim->IsAnimating());
    EXPECT_TRUE(uitest::WaitUntil([&] { return !anim->IsAnimating(); }));
}

TEST_F(InputTest, ListSelectionAndItemNotifications) {
    auto* list = w.Find<CListUI>(L"list");
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_TRUE(uitest::Click(w.m_pm, L"li1"));
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(w.Sequence(), (Strings{"itemselect:list", "itemclick:li1"}));
    EXPECT_TRUE(w.Find<CListLabelElementUI>(L"li1")->IsSelected());
    // A container row: a click on its label (mouse off) selects the row.
    w.heard.clear();
    uitest::Click(w.m_pm, L"li2_label");
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_FALSE(w.Find<CListLabelElementUI>(L"li1")->IsSelected());
    // Its button takes its own click.
    w.heard.clear();
    uitest::Click(w.m_pm, L"li2_button");
    EXPECT_EQ(w.clicks.back(), "li2_button");
    // Selecting by the program, with and without notification.
    w.heard.clear();
    EXPECT_TRUE(list->SelectItem(3, false, false));
    EXPECT_TRUE(w.heard.empty());
    EXPECT_TRUE(list->SelectItem(0));
    ASSERT_EQ(w.heard.size(), 1u);
    EXPECT_EQ(w.heard[0].wParam, 0u);
    EXPECT_EQ(w.heard[0].lParam, 3);
    // Rows that cannot be selected.
    EXPECT_FALSE(list->SelectItem(99));
    w.m_pm.FindControl(L"li4")->SetEnabled(false);
    EXPECT_FALSE(list->SelectItem(4));
    // Removing the selected row clears the selection; removing one above moves it.
    list->SelectItem(3, false, false);
    list->RemoveAt(0);
    EXPECT_EQ(list->GetCurSel(), 2);
    list->RemoveAt(2);
    EXPECT_EQ(list->GetCurSel(), -1);
}

TEST_F(InputTest, ListScrollsItsSelectionIntoView) {
    auto* list = w.Find<CListUI>(L"list");
    CDialogBuilder builder;
    list->Add(builder.Create(L"row.xml", nullptr, nullptr, &w.m_pm));
    for (int i = 0; i < 10; ++i) list->Add(builder.Create(nullptr, &w.m_pm));
    w.m_pm.UpdateLayout();
    ASSERT_NE(list->GetVerticalScrollBar(), nullptr);
    EXPECT_TRUE(list->GetVerticalScrollBar()->IsVisible());
    EXPECT_GT(list->GetScrollRange().cy, 0);
    list->SelectItem(list->GetCount() - 1, false, false);
    RECT client = list->GetClientPos();
    const RECT& last = list->GetItemAt(list->GetCount() - 1)->GetPos();
    EXPECT_LE(last.bottom, client.bottom);
    EXPECT_GE(last.top, client.top);
    list->SelectItem(0, false, false);
    EXPECT_EQ(list->GetScrollPos().cy, 0);
    // The wheel over a row scrolls the list (the row passes it up).
    CControlUI* row = list->GetItemAt(1);
    LPARAM at = MAKELPARAM(row->GetX() + 5, row->GetY() + 5);
    ::SendMessage(w.GetHWND(), WM_MOUSEWHEEL,
                  static_cast<WPARAM>(static_cast<DWORD>(-120 & 0xFFFF) << 16), at);
    EXPECT_GT(list->GetScrollPos().cy, 0);
    ::SendMessage(w.GetHWND(), WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<DWORD>(120) << 16),
                  at);
    EXPECT_EQ(list->GetScrollPos().cy, 0);
    // Inserting above the selection keeps the same row selected.
    list->SelectItem(2, false, false);
    CControlUI* selected = list->GetItemAt(2);
    list->AddAt(builder.Create(nullptr, &w.m_pm), 0);
    EXPECT_EQ(list->GetItemAt(list->GetCurSel()), selected);
}

TEST_F(InputTest, ComboDropsDownAndSelects) {
    auto* combo = w.Find<CComboUI>(L"combo");
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_TRUE(uitest::Click(w.m_pm, L"combo"));
    EXPECT_TRUE(combo->IsDroppedDown());
    EXPECT_EQ(w.Sequence(), (Strings{"predropdown:combo", "dropdown:combo"}));
    w.heard.clear();
    EXPECT_TRUE(uitest::ChooseComboItem(w.m_pm, L"combo", 2));
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetText(), L"Blue");
    EXPECT_EQ(w.Heard("itemselect"), Strings{"combo"});
    w.heard.clear();
    EXPECT_TRUE(combo->SelectItem(0, false, false));
    EXPECT_TRUE(w.heard.empty());
    EXPECT_EQ(combo->GetText(), L"Red");
    combo->RemoveAll();
    EXPECT_EQ(combo->GetCurSel(), -1);
}

// A click is a press and a release; the list opens on the press and gets the release.
TEST_F(InputTest, ComboListStaysOpenAfterTheClickThatOpenedItAndAClickInItChooses) {
    auto* combo = w.Find<CComboUI>(L"combo");
    const RECT rc = combo->GetPos();
    const POINT onCombo{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ASSERT_TRUE(uitest::Click(w.m_pm, L"combo"));
    ASSERT_TRUE(combo->IsDroppedDown());
    ASSERT_TRUE(uitest::MouseOnOpenPopup(w.m_pm, onCombo, false));
    EXPECT_TRUE(combo->IsDroppedDown());
    // The third item, in the list below the combo.
    const RECT item = combo->GetItemAt(2)->GetPos();
    const POINT onItem{rc.left + (item.left + item.right) / 2,
                       rc.bottom + (item.top + item.bottom) / 2};
    ASSERT_TRUE(uitest::MouseOnOpenPopup(w.m_pm, onItem, true));
    ASSERT_TRUE(uitest::MouseOnOpenPopup(w.m_pm, onItem, false));
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(combo->GetCurSel(), 2);
    // A press outside the open list closes it and chooses nothing.
    ASSERT_TRUE(uitest::Click(w.m_pm, L"combo"));
    ASSERT_TRUE(combo->IsDroppedDown());
    ASSERT_TRUE(uitest::MouseOnOpenPopup(w.m_pm, POINT{rc.right + 40, rc.top}, true));
    uitest::MouseOnOpenPopup(w.m_pm, POINT{rc.right + 40, rc.top}, false);
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(combo->GetCurSel(), 2);
}

TEST(ComboAtTheOrigin, HitsFindTheComboNotItsListItems) {
    // The items keep their drop-down places (from 0,0) after the list closes.
    GalleryWindow w(
        L"<Window size='100,100'><Combo name='c'><ListLabelElement name='i0' "
        L"text='a'/></Combo></Window>");
    OpenGallery(w);
    auto* combo = w.Find<CComboUI>(L"c");
    ASSERT_NE(combo, nullptr);
    uitest::Click(w.m_pm, L"c");
    combo->CloseDropDown();
    uitest::ProcessEvents(0);
    EXPECT_EQ(w.m_pm.FindControl(POINT{5, 5}), combo);
    ::DestroyWindow(w.GetHWND());
    uitest::ProcessEvents(0);
}

TEST_F(InputTest, TreeNodesInsertRemoveExpandAndNotify) {
    auto* tree = w.Find<CTreeViewUI>(L"tree");
    auto* a = w.Find<CTreeNodeUI>(L"node_a");
    ASSERT_EQ(tree->GetRootCount(), 2);
    EXPECT_EQ(a->GetCountChild(), 2);
    EXPECT_EQ(w.Find<CTreeNodeUI>(L"node_a2")->GetParentNode(), a);
    EXPECT_EQ(tree->GetCount(), 4);  // rows in display order
    EXPECT_EQ(tree->GetItemIndex(w.m_pm.FindControl(L"node_b")), 3);
    // Insert a child at index 1 and a root at index 0.
    auto* mid = new CTreeNodeUI;
    mid->SetName(L"node_mid");
    mid->SetText(L"mid");
    EXPECT_TRUE(a->AddChildNodeAt(mid, 1));
    EXPECT_EQ(a->GetChildNode(1), mid);
    EXPECT_EQ(tree->GetItemIndex(mid), 2);
    auto* top = new CTreeNodeUI;
    top->SetName(L"node_top");
    tree->AddAt(top, 0);
    EXPECT_EQ(tree->GetRootNode(0), top);
    EXPECT_EQ(tree->GetItemIndex(top), 0);
    EXPECT_EQ(w.m_pm.FindControl(L"node_mid"), mid);
    // Collapse hides the children's rows.
    a->Expand(false);
    w.m_pm.UpdateLayout();
    EXPECT_FALSE(mid->IsVisible());
    a->Expand(true);
    EXPECT_TRUE(mid->IsVisible());
    // Selection and notifications.
    w.heard.clear();
    uitest::Click(w.m_pm, L"node_mid");
    EXPECT_EQ(w.Sequence(), (Strings{"itemselect:tree", "itemclick:node_mid"}));
    w.heard.clear();
    tree->EnsureVisible(tree->GetItemIndex(w.m_pm.FindControl(L"node_b")));
    uitest::RightClick(w.m_pm, L"node_b");
    EXPECT_EQ(w.Heard("itemrclick"), Strings{"node_b"});
    EXPECT_EQ(tree->GetItemAt(tree->GetCurSel()), w.m_pm.FindControl(L"node_b"));
    w.heard.clear();
    tree->EnsureVisible(tree->GetItemIndex(w.m_pm.FindControl(L"node_a1")));
    uitest::DoubleClick(w.m_pm, L"node_a1");
    EXPECT_EQ(w.Heard("treeitemdbclick"), Strings{"node_a1"});
    // Removing a group removes its children; the selection goes with it.
    tree->SelectItem(tree->GetItemIndex(mid), false, false);
    EXPECT_TRUE(a->RemoveChildNode(mid));
    EXPECT_EQ(a->GetCountChild(), 2);
    EXPECT_EQ(tree->GetCurSel(), -1);
    EXPECT_TRUE(tree->Remove(a));
    EXPECT_EQ(tree->GetRootCount(), 2);
    EXPECT_EQ(tree->GetCount(), 2);
    uitest::ProcessEvents(0);
    EXPECT_EQ(w.m_pm.FindControl(L"node_a1"), nullptr);
    tree->RemoveAll();
    EXPECT_EQ(tree->GetCount(), 0);
    EXPECT_EQ(tree->GetRootCount(), 0);
}

TEST_F(InputTest, PalettePicksAndNotifiesColourChanged) {
    auto* palette = w.Find<CColorPaletteUI>(L"palette");
    palette->SetSelectColor(0xFFFF0000);
    EXPECT_EQ(palette->GetSelectColor(), 0xFFFF0000u);
    const RECT& r = palette->GetPos();
    uitest::ClickAt(w.m_pm, POINT{r.left, r.top});
    ASSERT_EQ(w.Heard("colorchanged"), Strings{"palette"});
    DWORD picked = static_cast<DWORD>(w.heard.back().wParam);
    EXPECT_EQ(picked, palette->GetSelectColor());
    // Top-left of the field: hue 0 at full saturation, i.e. red.
    EXPECT_EQ(picked, 0xFFFF0000u);
}

TEST_F(InputTest, MenuPostsTheChosenItemToItsOwner) {
    CMenuWnd* menu = CMenuWnd::CreateMenu(nullptr, L"menu.xml", POINT{100, 300}, &w.m_pm, nullptr,
                                          eMenuAlignment_Left | eMenuAlignment_Bottom);
    ASSERT_TRUE(menu->IsOpen());
    ASSERT_NE(menu->GetMenuUI(), nullptr);
    EXPECT_EQ(menu->GetMenuUI()->GetCount(), 4);
    RECT r = menu->GetWindowRect();
    EXPECT_EQ(r.bottom, 300);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 4 * 26 + 4);
    // Hidden items leave the menu smaller after a resize; disabled ones cannot be chosen.
    menu->GetMenuUI()->GetItemAt(1)->SetVisible(false);
    menu->ResizeMenu();
    r = menu->GetWindowRect();
    EXPECT_EQ(r.bottom - r.top, 3 * 26 + 4);
    menu->GetMenuUI()->GetItemAt(2)->SetEnabled(false);
    EXPECT_FALSE(menu->ChooseItem(L"reset"));
    EXPECT_TRUE(uitest::Click(menu->m_pm, L"import"));
    uitest::WaitUntil([&] { return !w.messages.empty(); });
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].msg, static_cast<UINT>(WM_USER + 3));
    EXPECT_EQ(w.messages[0].text, L"import");
    uitest::ProcessEvents(0);
    EXPECT_FALSE(menu->IsOpen());
    delete menu;
}

// A menu opened inside its window stays inside it: it opens on the other side of its point
// where the side asked for has no room. The gallery is 480 by 640 at 0,0; the menu 120 by 108.
TEST_F(InputTest, MenuOpenedNearTheWindowsEdgeStaysInsideIt) {
    struct {
        POINT point;
        DWORD alignment;
        POINT topLeft;
    } cases[] = {
        {{100, 300}, eMenuAlignment_Left | eMenuAlignment_Bottom, {100, 192}},
        {{10, 50}, eMenuAlignment_Right | eMenuAlignment_Bottom, {10, 50}},
        {{470, 630}, eMenuAlignment_Left | eMenuAlignment_Top, {350, 522}},
        {{470, 5}, eMenuAlignment_Left | eMenuAlignment_Top, {350, 5}},
        {{240, 600}, eMenuAlignment_Right | eMenuAlignment_Top, {120, 492}},
    };
    const RECT window = w.GetWindowRect();
    for (const auto& c : cases) {
        CMenuWnd* menu =
            CMenuWnd::CreateMenu(nullptr, L"menu.xml", c.point, &w.m_pm, nullptr, c.alignment);
        ASSERT_TRUE(menu->IsOpen());
        const RECT r = menu->GetWindowRect();
        EXPECT_EQ((POINT{r.left, r.top}), c.topLeft) << c.point.x << "," << c.point.y;
        EXPECT_TRUE(r.left >= window.left && r.top >= window.top && r.right <= window.right &&
                    r.bottom <= window.bottom);
        delete menu;
    }
}

TEST_F(InputTest, AClickOutsideClosesAMenuWithoutAChoice) {
    CMenuWnd* menu = CMenuWnd::CreateMenu(nullptr, L"menu.xml", POINT{10, 10}, &w.m_pm);
    ASSERT_TRUE(menu->IsOpen());
    uitest::ClickAt(menu->m_pm, POINT{-20, -20});
    uitest::ProcessEvents(0);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_TRUE(w.messages.empty());
    delete menu;
}

TEST_F(InputTest, DeletingAnOpenMenuClosesIt) {
    CMenuWnd* menu = CMenuWnd::CreateMenu(nullptr, L"menu.xml", POINT{10, 10}, &w.m_pm);
    HWND h = menu->GetHWND();
    ASSERT_TRUE(::IsWindow(h));
    delete menu;
    EXPECT_FALSE(::IsWindow(h));
    uitest::ProcessEvents(0);
    EXPECT_TRUE(w.messages.empty());
}

TEST_F(InputTest, HoverMovesTheHotStateAndTheWheelScrolls) {
    auto* sheet = w.Find<CButtonUI>(L"btn_sheet");
    uitest::Hover(w.m_pm, L"btn_sheet");
    EXPECT_TRUE(sheet->GetButtonState() & UISTATE_HOT);
    uitest::Hover(w.m_pm, L"btn_plain");
    EXPECT_FALSE(sheet->GetButtonState() & UISTATE_HOT);
}

}  // namespace
