#pragma once

// Dynamic properties the renderer puts on each control's widget, so the widget can be matched to
// its control without Qt types crossing into the host.
namespace qtui {

inline constexpr const char* kControlHandleProperty = "bduControlHandle";  // the control's HWND as an integer
inline constexpr const char* kControlClassProperty = "bduControlClass";    // the template's class name

// Object names of the window's parts.
inline constexpr const char* kDialogWindowName = "bduDialog";
inline constexpr const char* kClientAreaName = "bduClient";
inline constexpr const char* kCaptionBarName = "bduCaptionBar";  // full screen: title and Done
inline constexpr const char* kDoneRowName = "bduDoneRow";        // desktop: Done below the controls
inline constexpr const char* kDoneButtonName = "bduDone";
inline constexpr const char* kBandName = "bduBand";  // across the client area: the emulated gauge
inline constexpr unsigned kBandRgb = 0x9c271b;       // the band's colour, red on any theme

}  // namespace qtui
