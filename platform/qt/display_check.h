#pragma once

namespace qtui {

// The environment variables that decide whether Qt can open a window; null when unset.
struct DisplayEnvironment {
  const char* waylandDisplay = nullptr;
  const char* display = nullptr;
  const char* qpaPlatform = nullptr;
  const char* runtimeFolder = nullptr;     // XDG_RUNTIME_DIR, where Wayland's sockets are
  const char* framebufferDrm = nullptr;    // QT_QPA_FB_DRM: linuxfb on a DRM device
  const char* eglfsFramebuffer = nullptr;  // QT_QPA_EGLFS_FB
};

DisplayEnvironment currentDisplayEnvironment();

// Whether Qt would find somewhere to draw: a display server, or a platform that needs none.
bool displayAvailable(const DisplayEnvironment& environment);

}  // namespace qtui
