#pragma once
// The keyboard layout in use, followed for the windows. At the application's start the toolkit
// reads the layout from the source that fits its display: the X server's keyboard (its active
// group) on X11, else the desktop's settings, which follow the input method's locale once it
// names one. When the layout in use changes, key names are read again and every window gets
// WM_INPUTLANGCHANGE, as for Qt's own QEvent::KeyboardLayoutChange.
#include <memory>

#include "platform/KeyboardLayout.h"

// Reads the layout from source from now on and watches it for changes (UI thread). Tests plant
// a source of their own; nullptr goes back to the source that fits the display.
void FollowKeyboardLayout(std::shared_ptr<KeyboardLayoutSource> source);
// The layout in use has changed: names are read again and every window is told (UI thread).
void KeyboardLayoutChanged();
