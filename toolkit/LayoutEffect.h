#pragma once
// A vertical layout that can play an entry effect over itself: it draws itself once into a
// picture and, for the effect's frames, paints that picture moving and fading into place
// instead of its children. The children stay where they are and take input as usual; only the
// painting changes while the effect plays. UI thread only.
#include <cstdint>

#include "toolkit/UIContainer.h"

// The effects a layout can play.
enum LayoutEffectKind {
    kLayoutEffectFade = 0,  // fades in where it stands
    kLayoutEffectRise = 7,  // rises from below its place while it fades in
};

class CAnimationLayoutUI : public CVerticalLayoutUI {
public:
    CAnimationLayoutUI() = default;
    ~CAnimationLayoutUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hdc, const RECT& rcPaint, CControlUI* stopControl) override;

    // Starts the effect (forward: into place; backward: out of it) over frames frames. False
    // when an effect is playing already, when the layout has no size or cannot be drawn, and
    // every 80th time (the play count starts again; the layout simply shows).
    bool PlayEffect(int kind, bool forward, int frames = kFrames);
    bool IsPlaying() const { return m_playing; }
    // Skips a playing effect to its end.
    void StopEffect();
    // How far the effect is: frames shown so far and frames in all.
    int Frame() const { return m_frame; }
    int FrameCount() const { return m_frames; }

    static constexpr int kFrames = 30;
    static constexpr UINT kFrameMs = 15;

private:
    struct Snapshot;
    Snapshot* m_snapshot = nullptr;
    bool m_playing = false;
    int m_kind = kLayoutEffectRise;
    bool m_forward = true;
    int m_frame = 0;
    int m_frames = kFrames;
    int m_playCount = 0;
};

// Renders the layout and starts its effect; false when none started (see PlayEffect, and a
// control that is no animation layout).
bool PlayLayoutEffect(CControlUI* layout, int kind, int direction);

// Pixels of four bytes with alpha in the fourth: inside rc (columns left..right-1, rows
// top..bottom-1 of rows rowLength pixels long) every pixel whose alpha is 0 and whose colour is
// not black becomes opaque. Drawing that left a colour without coverage shows it.
void MakeBitmapOpaque(std::uint8_t* pixels, int rowLength, const RECT& rc);
