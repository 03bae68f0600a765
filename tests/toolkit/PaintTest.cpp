// Drawing: colours, images by state, selection, progress, tabs, visibility, GIF frames, and
// rendering a window to a PNG file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "GalleryWindow.h"
#include "toolkit/LayoutEffect.h"
#include "tests/platform/TempDir.h"

namespace {

// Opens the gallery window, puts its controls into a state by calls or simulated mouse input, and
// compares single pixels with the expected colours, written as alpha, red, green, blue. Most
// checks go through Px, which lays the window out again before it looks up the control, so a
// change made just before is taken into account. Tests of menus and hidden controls sample by
// window coordinates instead. The last test needs no window and works on raw pixel bytes.
class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenGallery(w);
        w.m_pm.UpdateLayout();
    }
    void TearDown() override {
        // A test may have destroyed the window itself, which leaves a null handle.
        if (w.GetHWND()) ::DestroyWindow(w.GetHWND());
        uitest::ProcessEvents(0);
    }
    // The colour at an offset into a control; negative offsets count from its right/bottom.
    DWORD Px(LPCTSTR name, int dx, int dy) {
        // Positions can be out of date after a change to a control, so the layout runs before
        // GetPos is read.
        w.m_pm.UpdateLayout();
        CControlUI* c = w.m_pm.FindControl(name);
        EXPECT_NE(c, nullptr) << DuiToUtf8(name);
        // EXPECT does not stop the helper, so this keeps a missing control from being
        // dereferenced; 0 has no alpha and equals none of the opaque colours expected.
        if (!c) return 0;
        const RECT& r = c->GetPos();
        // The right edge is exclusive, so -1 is the last column: with r.right at 100, dx = -1
        // reads x = 99.
        int x = dx >= 0 ? r.left + dx : r.right + dx;
        int y = dy >= 0 ? r.top + dy : r.bottom + dy;
        return uitest::PixelAt(w.GetHWND(), x, y);
    }
    GalleryWindow w;
};

bool Dark(DWORD c) {
    return ((c >> 16) & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40;
}
// Compares red, green and blue one by one and ignores alpha. With the default tolerance, a wanted
// 0x30 (48) accepts 24 to 72.
bool Near(DWORD c, DWORD want, int tol = 24) {
    for (int shift : {16, 8, 0}) {
        int a = static_cast<int>((c >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(a - b) > tol) return false;
    }
    return true;
}

TEST_F(PaintTest, BackgroundBorderAndGradient) {
    EXPECT_EQ(Px(L"btn_plain", -10, 6), 0xFFE0E0E0u);
    EXPECT_TRUE(Dark(Px(L"btn_plain", 45, 0)));
    EXPECT_TRUE(Near(Px(L"caption", 5, 0), 0xFF303030));
    EXPECT_TRUE(Near(Px(L"caption", 5, -1), 0xFF505050));
    EXPECT_EQ(Px(L"custom", 5, 5), 0xFF123456u);
    EXPECT_EQ(Px(L"filler", 5, 5), 0xFFFFFFFFu);
}

TEST_F(PaintTest, ButtonImagesFollowTheMouse) {
    EXPECT_EQ(Px(L"btn_sheet", 15, 15), 0xFFFF0000u);  // normal: the red part of the sheet
    uitest::Hover(w.m_pm, L"btn_sheet");
    EXPECT_EQ(Px(L"btn_sheet", 15, 15), 0xFF00FF00u);  // hot: green
    CControlUI* b = w.m_pm.FindControl(L"btn_sheet");
    // Mouse messages carry the position in the window packed into one value, x in the low word and
    // y in the high word; this is 5 pixels inside the button.
    LPARAM at = MAKELPARAM(b->GetX() + 5, b->GetY() + 5);
    ::SendMessage(w.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_EQ(Px(L"btn_sheet", 15, 15), 0xFF0000FFu);  // pushed: blue
    ::SendMessage(w.GetHWND(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(Px(L"btn_disabled", 5, 5), 0xFFFF00FFu);  // disabled image over the colour
}

TEST_F(PaintTest, AHoverRepaintsOnlyTheControlsThatChanged) {
    // Makes btn_sheet the hot button and gets that painted first, so the next hover changes two
    // controls: this one cools down and btn_plain heats up.
    uitest::Hover(w.m_pm, L"btn_sheet");
    uitest::PaintNow(w.GetHWND());
    uitest::ProcessEvents(20);
    uitest::Hover(w.m_pm, L"btn_plain");
    // The repaint comes while messages are handled, not within Hover, so the test waits for an
    // area that is neither empty nor 480 or more wide.
    EXPECT_TRUE(uitest::WaitUntil([&] {
        RECT r = uitest::LastPaintedArea(w.GetHWND());
        return r.right - r.left > 0 && r.right - r.left < 480;
    }));
    RECT painted = uitest::LastPaintedArea(w.GetHWND());
    RECT both;
    // The smallest rectangle around both buttons, which the painted area must equal exactly.
    UnionRect(&both, &w.m_pm.FindControl(L"btn_plain")->GetPos(),
              &w.m_pm.FindControl(L"btn_sheet")->GetPos());
    EXPECT_EQ(painted, both);
}

TEST_F(PaintTest, SelectedOptionsAndListRows) {
    EXPECT_EQ(Px(L"opt_a", -3, 3), 0xFF00FF00u);
    // Choosing opt_b must also clear opt_a, so both are checked.
    uitest::Click(w.m_pm, L"opt_b");
    EXPECT_EQ(Px(L"opt_a", -3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(Px(L"opt_b", -3, 3), 0xFF00FF00u);
    EXPECT_EQ(Px(L"opt_c", -3, 3), 0xFF808080u);  // normal image
    w.Find<COptionUI>(L"opt_c")->Selected(true);
    EXPECT_EQ(Px(L"opt_c", -3, 3), 0xFFFF00FFu);  // selected image
    w.Find<CListUI>(L"list")->SelectItem(1);
    EXPECT_EQ(Px(L"li1", -3, 3), 0xFF3399FFu);
    EXPECT_NE(Px(L"li0", -3, 3), 0xFF3399FFu);
}

TEST_F(PaintTest, ProgressFillsItsShare) {
    auto* p = w.Find<CProgressUI>(L"progress");
    EXPECT_EQ(Px(L"progress", 10, 5), 0xFFFF00FFu);
    EXPECT_EQ(Px(L"progress", -10, 5), 0xFF000000u);
    // At 100 even the pixels near the right end are filled, and at 0 even those near the left end
    // are empty.
    p->SetValue(100);
    EXPECT_EQ(Px(L"progress", -3, 5), 0xFFFF00FFu);
    p->SetValue(0);
    EXPECT_EQ(Px(L"progress", 3, 5), 0xFF000000u);
}

TEST_F(PaintTest, ForeColourAndRoundedCorners) {
    EXPECT_EQ(Px(L"progress2", 3, 5), 0xFF22C55Eu);
    EXPECT_EQ(Px(L"progress2", -3, 5), 0xFF000000u);
    EXPECT_EQ(Px(L"round", 10, 10), 0xFFFF0000u);
    EXPECT_EQ(Px(L"round", 0, 0), 0xFFFFFFFFu);  // outside the rounded outline
}

TEST_F(PaintTest, MenuItemsInAPlainLayoutUseTheLayoutsItemColours) {
    CMenuWnd* menu = CMenuWnd::CreateMenu(nullptr, L"plain_menu.xml", POINT{0, 0}, &w.m_pm);
    ASSERT_TRUE(menu->IsOpen());
    menu->m_pm.UpdateLayout();
    const RECT& r = menu->m_pm.FindControl(L"exit")->GetPos();
    EXPECT_EQ(uitest::PixelAt(menu->GetHWND(), r.right - 3, r.top + 3), 0xFF262B36u);
    uitest::Hover(menu->m_pm, L"exit");
    EXPECT_EQ(uitest::PixelAt(menu->GetHWND(), r.right - 3, r.top + 3), 0xFF2F3542u);
    RECT wr = menu->GetWindowRect();
    EXPECT_EQ(wr.bottom - wr.top, 2 * 30 + 8);
    // The menu is the test's to delete; TearDown only handles w.
    delete menu;
}

TEST_F(PaintTest, OnlyTheSelectedTabAndVisibleControlsAreDrawn) {
    EXPECT_EQ(Px(L"tabs", 5, 5), 0xFF00FF00u);
    w.Find<CTabLayoutUI>(L"tabs")->SelectItem(2, false);
    EXPECT_EQ(Px(L"tabs", 5, 5), 0xFF0000FFu);
    EXPECT_EQ(Px(L"float_fixed", 5, 5), 0xFFFF0000u);
    CControlUI* f = w.m_pm.FindControl(L"float_fixed");
    // A copy, not a reference: the spot is sampled after the control is hidden, when its own
    // position may no longer tell where it was.
    RECT r = f->GetPos();
    f->SetVisible(false);
    EXPECT_EQ(uitest::PixelAt(w.GetHWND(), r.left + 5, r.top + 5), 0xFFEEEEEEu);
    // A hidden parent hides its children.
    w.m_pm.FindControl(L"floats")->SetVisible(false);
    w.m_pm.FindControl(L"float_pct")->SetVisible(true);
    EXPECT_FALSE(w.m_pm.FindControl(L"float_pct")->IsVisible());
}

TEST_F(PaintTest, GifShowsItsFrames) {
    auto* gif = w.Find<CGifAnimUI>(L"gif");
    EXPECT_EQ(gif->GetFrameCount(), 2);
    EXPECT_FALSE(gif->IsPlaying());  // autoplay off
    EXPECT_EQ(Px(L"gif", 8, 8), 0xFFFFFF00u);
    gif->PlayGif();
    EXPECT_TRUE(gif->IsPlaying());
    // Each poll samples the window again, until the second frame's colour shows.
    EXPECT_TRUE(uitest::WaitUntil([&] { return Px(L"gif", 8, 8) == 0xFF00FFFFu; }));
    gif->StopGif();
    EXPECT_FALSE(gif->IsPlaying());
    // Stopping goes back to the first frame rather than freezing on the current one.
    EXPECT_EQ(Px(L"gif", 8, 8), 0xFFFFFF00u);
}

// A 24-bit BMP of one colour.
void WriteBmp(const std::string& path, int w, int h, unsigned char r, unsigned char g,
              unsigned char b) {
    // BMP rows are padded to a multiple of 4 bytes: 4 pixels take 12 bytes and stay 12, while 5
    // pixels take 15 and become 16.
    int row = (w * 3 + 3) & ~3;
    // The two headers take 14 + 40 = 54 bytes, which is also where the pixels start.
    int size = 54 + row * h;
    std::vector<unsigned char> d(static_cast<size_t>(size), 0);
    // Writes the lowest byte first, as BMP requires: a 4 by 4 picture has size 54 + 48 = 102,
    // stored as 66 00 00 00 in hex.
    auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i)
            d[static_cast<size_t>(at + i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    d[0] = 'B';
    d[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    d[26] = 1;
    d[28] = 24;
    // A positive height means the rows are stored from the bottom up; with a single colour the
    // order makes no difference.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t at = static_cast<size_t>(54 + y * row + x * 3);
            // BMP stores blue first, then green, then red.
            d[at] = b, d[at + 1] = g, d[at + 2] = r;
        }
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), size);
}

TEST_F(PaintTest, ImageDescriptors) {
    CControlUI* c = w.m_pm.FindControl(L"custom");  // 40 wide, 80 high, colour 0xFF123456
    // A negative x counts from the right, as in Px. The point 20, 40 is the middle of the control:
    // a picture stretched over the whole control covers it, while one with dest='0,0,10,10' leaves
    // the background colour there.
    struct Case {
        const wchar_t* image;
        int x, y;
        DWORD colour;
    } cases[] = {
        {L"magenta.png", 20, 40, 0xFFFF00FF},
        {L"MAGENTA.PNG", 20, 40, 0xFFFF00FF},  // found whatever the case
        {L"file='sheet.png' source='30,0,60,20'", 20, 40, 0xFF00FF00},
        {L"file='sheet.png' source='0,0,30,20' dest='0,0,10,10'", 5, 5, 0xFFFF0000},
        {L"file='sheet.png' source='0,0,30,20' dest='0,0,10,10'", 20, 40, 0xFF123456},
        {L"file='sheet.png' source='0,0,30,20' mask='#FFFF0000'", 20, 40, 0xFF123456},
        {L"file='sheet.png' corner='10,0,10,0'", 5, 40, 0xFFFF0000},
        {L"file='sheet.png' corner='10,0,10,0'", -5, 40, 0xFF0000FF},
        {L"file='sheet.png' corner='10,0,10,0' hole='true'", 20, 40, 0xFF123456},
        // Cut from the picture now kept whole: the part reads the whole's pixels in place.
        {L"file='sheet.png' source='60,4,90,16'", 20, 40, 0xFF0000FF},
        {L"file='sheet.png' source='35,2,55,18' dest='0,0,10,10'", 5, 5, 0xFF00FF00},
        {L"file='sheet.png' fade='0'", 20, 40, 0xFF123456},
        {L"no_such_image.png", 20, 40, 0xFF123456},
    };
    for (const Case& k : cases) {
        // The same control serves every case, so each picture has to replace the one before it.
        c->SetBkImage(k.image);
        EXPECT_EQ(Px(L"custom", k.x, k.y), k.colour)
            << DuiToUtf8(k.image) << " at " << k.x << "," << k.y;
    }
}

TEST_F(PaintTest, ImagesFallBackToTheInstancePath) {
    TempDir dir;
    WriteBmp(dir / "only_here.bmp", 4, 4, 0x11, 0x22, 0x33);
    // The instance path is shared by the whole program, so it is put back at the end; the checks
    // between are EXPECTs, which let the test run on to that line after a failure.
    CDuiString before = CPaintManagerUI::GetInstancePath();
    CPaintManagerUI::SetInstancePath(Utf8ToDui(dir.path()));
    // The path was set without a trailing slash and comes back with one.
    EXPECT_EQ(CPaintManagerUI::GetInstancePath(), Utf8ToDui(dir.path() + "/"));
    w.m_pm.FindControl(L"custom")->SetBkImage(L"only_here.bmp");
    EXPECT_EQ(Px(L"custom", 20, 40), 0xFF112233u);
    CPaintManagerUI::SetInstancePath(before);
}

TEST_F(PaintTest, RenderToPngWritesTheWindow) {
    TempDir dir;
    std::string file = dir.path() + "/gallery.png";
    ASSERT_TRUE(uitest::RenderToPng(w.GetHWND(), Utf8ToDui(file)));
    std::ifstream in(file, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // The first byte of a PNG signature is not a letter; the name follows in bytes 1 to 3. The
    // zeroed buffer makes an empty or short file fail the comparison.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    EXPECT_FALSE(uitest::RenderToPng(nullptr, Utf8ToDui(file)));
}

}  // namespace

// A layout's snapshot for its entry effect: a colour the drawing left without coverage is made
// opaque, black without coverage stays transparent, covered pixels and those outside the
// rectangle are left as they are.
TEST(LayoutEffectBitmap, UncoveredColoursBecomeOpaqueInsideTheRectangle) {
    struct Case {
        std::uint8_t in[4];  // blue, green, red, alpha
        int x;
        std::uint8_t alpha;
    };
    const Case cases[] = {
        {{30, 20, 10, 0}, 1, 255},   // a colour without coverage
        {{0, 0, 0, 0}, 1, 0},        // black without coverage: transparent
        {{30, 20, 10, 128}, 1, 128}, // covered already
        {{30, 20, 10, 0}, 3, 0},     // outside the rectangle's columns
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pixels(4 * 4 * 2, 0);  // 4 pixels a row, 2 rows
        // Puts the pixel in the second row: for x = 1 it starts at byte (4 + 1) * 4 = 20.
        std::copy(c.in, c.in + 4, pixels.begin() + (4 + c.x) * 4);
        // Covers row 1 and columns 0 to 2, as right and bottom are exclusive; x = 3 is therefore
        // just outside.
        MakeBitmapOpaque(pixels.data(), 4, RECT{0, 1, 3, 2});
        const std::uint8_t* px = pixels.data() + (4 + c.x) * 4;
        // The three colour bytes must stay as they were whatever happens to alpha.
        EXPECT_EQ(std::vector<std::uint8_t>(px, px + 3), std::vector<std::uint8_t>(c.in, c.in + 3));
        EXPECT_EQ(px[3], c.alpha) << int(c.in[0]) << " at " << c.x;
    }
}
