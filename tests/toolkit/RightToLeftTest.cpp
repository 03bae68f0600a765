// Right to left: where texts land and which way they run, the direction edits take input in,
// rows laid out from the right, and everything back in place once left to right returns.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "GalleryWindow.h"

namespace {

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class RightToLeftTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenGallery(w);
        w.m_pm.UpdateLayout();
    }
    void TearDown() override {
        CPaintManagerUI::SetRightToLeft(false);
        if (w.GetHWND()) ::DestroyWindow(w.GetHWND());
        uitest::ProcessEvents(0);
    }
    RECT Pos(LPCTSTR name) {
        w.m_pm.UpdateLayout();
        CControlUI* c = w.m_pm.FindControl(name);
        EXPECT_NE(c, nullptr) << DuiToUtf8(name);
        return c ? c->GetPos() : RECT{};
    }
    RECT Ink(LPCTSTR name) { return uitest::InkBounds(w.GetHWND(), Pos(name)); }
    // Where a control's ink lies: "left" or "right" half, "middle" when centred on it.
    std::string Side(LPCTSTR name) {
        RECT r = Pos(name), ink = Ink(name);
        if (IsRectEmpty(ink)) return "none";
        int mid = (r.left + r.right) / 2;
        if (ink.right <= mid) return "left";
        if (ink.left >= mid) return "right";
        return std::abs((ink.left + ink.right) / 2 - mid) <= 2 ? "middle" : "across";
    }

    // The ink of the text in r (less inset at either end) keeps pad pixels from r's starting
    // edge: the left one, right to left the right one.
    void TextKeepsFromItsStart(const RECT& r, int inset, int pad, bool rtl) {
        const RECT text = uitest::InkBounds(w.GetHWND(), RECT{r.left + inset, r.top, r.right - inset, r.bottom});
        ASSERT_FALSE(IsRectEmpty(text));
        if (rtl)
            EXPECT_LE(text.right, r.right - pad);
        else
            EXPECT_GE(text.left, r.left + pad);
    }

    GalleryWindow w{L"rtl.xml"};
};

TEST_F(RightToLeftTest, TextsLandMirroredAndMeasureTheSame) {
    struct Case {
        const wchar_t* label;
        const char* ltr;
        const char* rtl;
    } cases[] = {
        {L"lab_left", "left", "right"},     // the default alignment
        {L"lab_right", "right", "left"},
        {L"lab_centre", "middle", "middle"},
        {L"lab_arabic", "left", "right"},
        {L"lab_mixed", "left", "right"},
    };
    std::map<std::wstring, int> widths;
    for (const Case& c : cases) {
        EXPECT_EQ(Side(c.label), c.ltr) << DuiToUtf8(c.label);
        RECT ink = Ink(c.label);
        widths[c.label] = ink.right - ink.left;
    }
    CPaintManagerUI::SetRightToLeft(true);
    EXPECT_TRUE(CPaintManagerUI::IsRightToLeft());
    for (const Case& c : cases) {
        EXPECT_EQ(Side(c.label), c.rtl) << DuiToUtf8(c.label);
        RECT ink = Ink(c.label);
        EXPECT_NEAR(ink.right - ink.left, widths[c.label], 1) << DuiToUtf8(c.label);
    }
    CPaintManagerUI::SetRightToLeft(false);
    for (const Case& c : cases) EXPECT_EQ(Side(c.label), c.ltr) << DuiToUtf8(c.label);
}

// The paragraph of a right-to-left text runs right to left, not only its alignment: a mark that
// ends a left-to-right word in it goes to the word's left. Left to right, the word keeps its
// mark at its right.
TEST_F(RightToLeftTest, TextRunsRightToLeft) {
    // The exclamation mark is the only glyph that reaches the top of the ink.
    auto markLeftOfWord = [&](const wchar_t* text) {
        w.m_pm.FindControl(L"lab_left")->SetText(text);
        RECT ink = Ink(L"lab_left");
        RECT top = uitest::InkBounds(w.GetHWND(), RECT{ink.left, ink.top, ink.right, ink.top + 2});
        EXPECT_FALSE(IsRectEmpty(top));
        return (top.left + top.right) / 2 < (ink.left + ink.right) / 2;
    };
    EXPECT_FALSE(markLeftOfWord(L"ab!"));
    CPaintManagerUI::SetRightToLeft(true);
    EXPECT_TRUE(markLeftOfWord(L"\u0628 ab!"));
    CPaintManagerUI::SetRightToLeft(false);
    EXPECT_FALSE(markLeftOfWord(L"ab!"));
}

TEST_F(RightToLeftTest, EditsTakeInputInTheInterfaceDirection) {
    EXPECT_EQ(uitest::OpenEditDirection(w.GetHWND()), -1);
    for (bool rtl : {false, true, false}) {
        SCOPED_TRACE(rtl);
        CPaintManagerUI::SetRightToLeft(rtl);
        w.Find<CEditUI>(L"edit")->SetText(L"abc");
        EXPECT_TRUE(uitest::TypeText(w.m_pm, L"edit", L"x"));
        EXPECT_EQ(uitest::OpenEditDirection(w.GetHWND()), rtl ? 1 : 0);
        EXPECT_EQ(w.Find<CEditUI>(L"edit")->GetText(), L"abcx");
        w.m_pm.SetFocus(nullptr);
        uitest::ProcessEvents(0);
        EXPECT_EQ(uitest::OpenEditDirection(w.GetHWND()), -1);
    }
}

// A row is mirrored within its client area (insets stay where they are); floating children,
// columns and the controls in them keep their places.
TEST_F(RightToLeftTest, RowsRunFromTheRightAndComeBack) {
    const wchar_t* flowing[] = {L"row_a", L"row_b", L"row_fill"};
    const wchar_t* unmoved[] = {L"row_float", L"lab_left", L"edit", L"row", L"row_end"};
    std::map<std::wstring, RECT> ltr;
    for (auto* n : flowing) ltr[n] = Pos(n);
    for (auto* n : unmoved) ltr[n] = Pos(n);
    ltr[L"end_a"] = Pos(L"end_a");
    const RECT row = Pos(L"row");
    const int clientLeft = row.left + 10, clientRight = row.right - 20;
    ASSERT_EQ(ltr[L"row_a"].left, clientLeft);

    CPaintManagerUI::SetRightToLeft(true);
    for (auto* n : flowing) {
        const RECT& was = ltr[n];
        RECT now = Pos(n);
        EXPECT_EQ(now.left, clientLeft + clientRight - was.right) << DuiToUtf8(n);
        EXPECT_EQ(now.right, clientLeft + clientRight - was.left) << DuiToUtf8(n);
        EXPECT_EQ(now.top, was.top) << DuiToUtf8(n);
    }
    EXPECT_EQ(Pos(L"row_a").right, clientRight);  // the first child at the right edge
    // The padding that led row_b on the left now leads it on the right.
    EXPECT_EQ(Pos(L"row_a").left - Pos(L"row_b").right, 5 + 3);
    for (auto* n : unmoved) EXPECT_TRUE(Same(ltr[n], Pos(n))) << DuiToUtf8(n);
    // A row aligned to its end goes to the other end.
    EXPECT_EQ(Pos(L"end_a").left, Pos(L"row_end").left);

    CPaintManagerUI::SetRightToLeft(false);
    for (auto& [n, was] : ltr) EXPECT_TRUE(Same(was, Pos(n.c_str()))) << DuiToUtf8(n.c_str());
}

// Every open window follows the one setting, not only the one that asked for it.
TEST_F(RightToLeftTest, OtherOpenWindowsFollow) {
    GalleryWindow other{L"rtl.xml"};
    OpenGallery(other);
    auto rowA = [&other] {
        other.m_pm.UpdateLayout();
        return other.m_pm.FindControl(L"row_a")->GetPos();
    };
    const RECT ltr = rowA();
    CPaintManagerUI::SetRightToLeft(true);
    EXPECT_GT(rowA().left, ltr.left);
    EXPECT_EQ(Pos(L"row_a").left, rowA().left);
    CPaintManagerUI::SetRightToLeft(false);
    EXPECT_TRUE(Same(rowA(), ltr));
    ::DestroyWindow(other.GetHWND());
    uitest::ProcessEvents(0);
}

}  // namespace

// A check box keeps its box beside its text: right to left its box and its text padding are
// mirrored within it, as its label is.
TEST_F(RightToLeftTest, CheckBoxKeepsItsBoxBesideItsText) {
    for (bool rtl : {false, true, false}) {
        SCOPED_TRACE(rtl);
        CPaintManagerUI::SetRightToLeft(rtl);
        const RECT r = Pos(L"chk");
        const RECT boxSide{rtl ? r.right - 18 : r.left, r.top, rtl ? r.right : r.left + 18, r.bottom};
        EXPECT_FALSE(IsRectEmpty(uitest::InkBounds(w.GetHWND(), boxSide)));
        TextKeepsFromItsStart(r, 20, 25, rtl);
    }
}

// A tool bar that mirrors itself: right to left its floating controls take mirrored places,
// its picture and theirs are drawn mirrored, and their texts keep their padding on the side
// their pictures leave free; a label aligned towards its neighbour stays beside it.
TEST_F(RightToLeftTest, AToolBarThatMirrorsItselfTurnsWithItsLabels) {
    std::map<std::wstring, RECT> ltr;
    for (auto* n : {L"bar", L"bar_button", L"bar_label"}) ltr[n] = Pos(n);
    const RECT bar = ltr[L"bar"];
    const int sum = bar.left + bar.right;
    for (bool rtl : {false, true, false}) {
        SCOPED_TRACE(rtl);
        CPaintManagerUI::SetRightToLeft(rtl);
        for (auto* n : {L"bar_button", L"bar_label"}) {
            const RECT was = ltr[n], now = Pos(n);
            EXPECT_EQ(now.left, rtl ? sum - was.right : was.left) << DuiToUtf8(n);
            EXPECT_EQ(now.right, rtl ? sum - was.left : was.right) << DuiToUtf8(n);
            EXPECT_EQ(now.top, was.top) << DuiToUtf8(n);
        }
        // The pictures at the left ends turn to the right ends.
        for (auto* n : {L"bar", L"bar_button"}) {
            const RECT r = Pos(n);
            const DWORD paper = 0xFFFFFFFF;
            EXPECT_NE(uitest::PixelAt(w.GetHWND(), rtl ? r.right - 4 : r.left + 4, r.top + 4), paper) << DuiToUtf8(n);
            EXPECT_EQ(uitest::PixelAt(w.GetHWND(), rtl ? r.left + 4 : r.right - 4, r.top + 4), paper) << DuiToUtf8(n);
        }
        // The button's text keeps its padding on the side its picture is on.
        const RECT b = Pos(L"bar_button");
        TextKeepsFromItsStart(b, 10, 28, rtl);
        // The label aligned towards the button's end stays beside it.
        const RECT label = Ink(L"bar_label");
        ASSERT_FALSE(IsRectEmpty(label));
        EXPECT_LT(rtl ? label.left - Pos(L"bar_label").left : Pos(L"bar_label").right - label.right, 4);
    }
}

// A text without a right-to-left letter (a range of numbers) runs left to right wherever it
// stands: right to left it moves to the right as a whole, its slash still before the number.
TEST_F(RightToLeftTest, ATextWithoutRightToLeftLettersReadsAsWritten) {
    // Where the widest gap between ink columns is (the space after the slash), as a fraction of
    // the ink's width.
    auto gapAt = [&] {
        const RECT ink = Ink(L"lab_range");
        const RECT r = Pos(L"lab_range");
        int widest = 0, at = 0, last = -1;
        for (int x = ink.left; x < ink.right; ++x) {
            if (IsRectEmpty(uitest::InkBounds(w.GetHWND(), RECT{x, r.top, x + 1, r.bottom}))) continue;
            if (last >= 0 && x - last > widest) widest = x - last, at = x;
            last = x;
        }
        return double(at - ink.left) / (ink.right - ink.left);
    };
    EXPECT_LT(gapAt(), 0.4);
    CPaintManagerUI::SetRightToLeft(true);
    EXPECT_EQ(Side(L"lab_range"), "right");
    EXPECT_LT(gapAt(), 0.4);
}

// A wrapped right-to-left text ends its lines at their left: the last letter of a line, which
// reaches past its own room, is not cut at the control's edge, whatever the width.
TEST_F(RightToLeftTest, WrappedTextKeepsTheLettersAtItsLinesEndsInside) {
    CPaintManagerUI::SetRightToLeft(true);
    auto* label = w.m_pm.FindControl(L"lab_wrap");
    for (int width = 160; width <= 400; width += 3) {
        label->SetFixedWidth(width);
        const RECT r = Pos(L"lab_wrap");
        ASSERT_EQ(r.right - r.left, width);
        const RECT ink = Ink(L"lab_wrap");
        ASSERT_FALSE(IsRectEmpty(ink));
        // Ink in the first column is a letter the edge cuts.
        EXPECT_GT(ink.left, r.left) << width;
        EXPECT_LE(ink.right, r.right) << width;
    }
}
