/*
 * Fades a layout in or out, for one kind sliding it as well, by painting a picture of it instead
 * of its live children. PlayEffect draws that picture once and starts a timer; DoEvent counts the
 * ticks, and DoPaint turns the current frame into opacity and offset. After the last frame
 * StopEffect drops the picture and normal painting resumes. The playing flag, frame counter and
 * snapshot are what these steps share.
 */
#include "toolkit/LayoutEffect.h"

#include <algorithm>
#include <cmath>

#include "toolkit/UIPrivate.h"

namespace {
constexpr UINT kEffectTimer = 0x7A02;
// After this many effects the count starts again and one showing goes without.
constexpr int kPlayLimit = 80;
}  // namespace

struct CAnimationLayoutUI::Snapshot {
    QImage image;
};

CAnimationLayoutUI::~CAnimationLayoutUI() {
    delete m_snapshot;
}

LPCTSTR CAnimationLayoutUI::GetClass() const {
    return L"AnimationLayoutUI";
}

void* CAnimationLayoutUI::GetInterface(LPCTSTR name) {
    if (dui::EqNoCase(name, L"AnimationLayout")) return this;
    return CVerticalLayoutUI::GetInterface(name);
}

bool CAnimationLayoutUI::PlayEffect(int kind, bool forward, int frames) {
    if (m_playing) return false;
    // Restarting at 2 means 79 effects play, taking the count from 2 to 81, before the next
    // refusal.
    if (m_playCount > kPlayLimit) {
        m_playCount = 2;
        return false;
    }
    if (!m_manager) return false;
    // Must come before m_rcItem is read, or the picture could have an outdated size.
    m_manager->UpdateLayout();
    const RECT rc = m_rcItem;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return false;
    // The layout as it stands, drawn once; its own colours where the drawing left them
    // uncovered.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image's bits are changed and the image is
        // moved. The shift maps the layout's corner to the picture's 0,0.
        QPainter p(&image);
        p.translate(-rc.left, -rc.top);
        HDC__ dc{&p, m_manager};
        CVerticalLayoutUI::DoPaint(&dc, rc, nullptr);
    }
    if (image.isNull()) return false;
    MakeBitmapOpaque(image.bits(), static_cast<int>(image.bytesPerLine() / 4), RECT{0, 0, w, h});
    if (!m_snapshot) m_snapshot = new Snapshot;
    m_snapshot->image = std::move(image);
    m_kind = kind;
    m_forward = forward;
    // At least one frame, because DoPaint divides by this.
    m_frames = std::max(1, frames);
    m_frame = 0;
    m_playing = true;
    ++m_playCount;
    SetTimer(kEffectTimer, kFrameMs);
    Invalidate();
    return true;
}

void CAnimationLayoutUI::StopEffect() {
    if (!m_playing) return;
    m_playing = false;
    KillTimer(kEffectTimer);
    if (m_snapshot) m_snapshot->image = QImage();
    Invalidate();
}

void CAnimationLayoutUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER && event.wParam == kEffectTimer) {
        if (++m_frame >= m_frames)
            StopEffect();
        else
            Invalidate();
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}

bool CAnimationLayoutUI::DoPaint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl) {
    if (!m_playing || !m_snapshot || m_snapshot->image.isNull() || !hdc || !hdc->painter)
        return CVerticalLayoutUI::DoPaint(hdc, rcPaint, stopControl);
    // How far into its place: 0 at the start, 1 in place; eased out, fast at first.
    double t = static_cast<double>(m_frame) / m_frames;
    // Halfway, t = 0.5 becomes 0.75, or 0.25 when played backward. Forward at a height of 300, the
    // rise offset is then 0.25 * 300 / 3 = 25 pixels.
    t = 1.0 - (1.0 - t) * (1.0 - t);
    if (!m_forward) t = 1.0 - t;
    const int h = m_rcItem.bottom - m_rcItem.top;
    const int lift = m_kind == kLayoutEffectRise ? static_cast<int>(std::lround((1.0 - t) * h / 3.0)) : 0;
    QPainter* p = hdc->painter;
    p->save();
    // Keeps the shifted picture from spilling below the layout's own place.
    p->setClipRect(dui::ToQRect(m_rcItem), Qt::IntersectClip);
    p->setOpacity(std::clamp(t, 0.0, 1.0));
    p->drawImage(QPoint(m_rcItem.left, m_rcItem.top + lift), m_snapshot->image);
    p->restore();
    return true;
}

bool PlayLayoutEffect(CControlUI* layout, int kind, int direction) {
    auto* effect =
        layout ? static_cast<CAnimationLayoutUI*>(layout->GetInterface(L"AnimationLayout")) : nullptr;
    return effect && effect->PlayEffect(kind, direction != 0);
}

// Gives full alpha to pixels that have colour but zero alpha; pixels that are zero throughout or
// partly transparent stay as they are. rowLength counts pixels, not bytes, and rc must lie inside
// the bitmap, as it is not clipped here.
void MakeBitmapOpaque(std::uint8_t* pixels, int rowLength, const RECT& rc) {
    if (!pixels || rowLength <= 0) return;
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) {
            std::uint8_t* px = pixels + (static_cast<std::size_t>(y) * rowLength + x) * 4;
            if (px[3] == 0 && (px[0] || px[1] || px[2])) px[3] = 0xFF;
        }
    }
}
