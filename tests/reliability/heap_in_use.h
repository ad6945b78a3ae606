#pragma once

#include <cstddef>

namespace test {

// Bytes the process holds on its heap now: the sanitizer's count when it owns the heap, else the
// C library's.
std::size_t heapInUse();

// Under LeakSanitizer: whether a leak check now finds a leak. Elsewhere: false.
bool leaksFound();

}  // namespace test
