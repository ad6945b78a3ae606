#pragma once

#include "platform/platform.h"

// The gauge's full-access key: two words, sent first word first. It has no built-in value; the
// host sets it from its settings before the dialog starts.
struct FullAccessKey {
  WORD first;
  WORD second;
};

extern bool g_fullAccessKeySet;
extern FullAccessKey g_fullAccessKey;
