// The whole screen: its size and a picture of it, for tools that show a frozen screen.
// GUI thread.
#pragma once

#include "platform/core/PlatTypes.h"

#include <QImage>

#include <functional>

// The primary screen's size in the pixels that windows are placed in.
SIZE ScreenSize();
// A picture of the whole primary screen at ScreenSize, in RGB32. A null image when the
// window system gives none (Wayland without the desktop portal, no screen at all).
QImage GrabScreen();

// Tests set what the screen shows: while a source is installed, GrabScreen returns its
// picture (converted to RGB32) and ScreenSize its size. An empty function restores the
// real screen. Returns the source it replaced.
typedef std::function<QImage()> ScreenSource;
ScreenSource SetScreenSource(ScreenSource fnSource);
