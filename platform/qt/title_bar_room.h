#pragma once

#include <QString>

namespace qtui {

// Whether Qt draws the windows' title bars itself: on Wayland, where the compositor leaves them to
// the client (Weston's shells do), unless they are turned off.
bool clientDrawsTitleBars();

// The window width at which its title bar shows `title` whole; 0 where no title bar is drawn.
//
// On Wayland without server-side decorations Qt draws the title bar: it centres the title, in the
// application's font at 14 px, over the whole width, and clips it at the window's icon on the left
// and at its three buttons on the right. On X11 the window manager draws it, in a font of its own
// theme; the width is that of the title in the application's font, bold (a window manager's title
// font is seldom larger), with room for an icon and three buttons. A window only as wide as the
// dialog shows the title elided.
int widthShowingTitle(const QString& title);

}  // namespace qtui
