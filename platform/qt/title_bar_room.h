#pragma once

#include <QString>

namespace qtui {

// Whether Qt draws the windows' title bars itself: on Wayland, where the compositor leaves them to
// the client (Weston's shells do), unless they are turned off.
bool clientDrawsTitleBars();

// The window width at which a title bar that the client draws itself shows `title` whole; 0 where
// the platform's window system draws its own title bars (and elides a long title there).
//
// On Wayland without server-side decorations Qt draws the title bar: it centres the title, in the
// application's font at 14 px, over the whole width, and clips it at the window's icon on the left
// and at its three buttons on the right. A window only as wide as the dialog cuts the title at both
// ends.
int widthShowingTitle(const QString& title);

}  // namespace qtui
