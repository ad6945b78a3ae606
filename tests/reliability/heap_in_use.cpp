#include "tests/reliability/heap_in_use.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define BDU_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BDU_ASAN 1
#endif
#endif

#ifdef BDU_ASAN
#include <sanitizer/lsan_interface.h>
// The sanitizer runtime exports this; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace test {

std::size_t heapInUse() {
#ifdef BDU_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

bool leaksFound() {
#ifdef BDU_ASAN
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

}  // namespace test
