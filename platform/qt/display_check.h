#pragma once

namespace qtui {

// The environment variables that decide whether Qt can open a window; null when unset.
struct DisplayEnvironment {
  const char* waylandDisplay = nullptr;
  const char* display = nullptr;
  const char* qpaPlatform = nullptr;
};

DisplayEnvironment currentDisplayEnvironment();

// Whether Qt would find somewhere to draw: a display server, or a platform that needs none.
bool displayAvailable(const DisplayEnvironment& environment);

}  // namespace qtui
