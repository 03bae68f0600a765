#pragma once
// The Qt widget behind a toolkit window: it turns Qt events into window messages.
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include "toolkit/UIPrivate.h"

namespace dui {

class WindowWidget : public QWidget {
public:
    WindowWidget(CWindowWnd* owner, QWidget* parent, Qt::WindowFlags flags);
    CWindowWnd* owner = nullptr;
    HWND hwnd = nullptr;
    bool closing = false;
    // Bounding box of the area painted last (tests check that updates stay small).
    QRect lastPaint;
    // Cuts the window to its skin's rounded outline (see WindowOutline); nothing when square.
    void ApplyOutline();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
};

// Maps a Qt key to the virtual key code.
UINT VirtualKeyOf(int qtKey, quint32 nativeScanCode);
// lParam of a key message: repeat 1, scan code in bits 16..23, extended in bit 24.
LPARAM KeyLParam(quint32 nativeScanCode, bool up);

}  // namespace dui

struct CWindowWnd::Impl {
    dui::WindowWidget* widget = nullptr;
    QEventLoop* modalLoop = nullptr;
    UINT modalResult = IDCANCEL;
    bool destroying = false;
    bool windowInitSent = false;
    bool closeOnOutsideClick = false;
    CDuiString title;
};
