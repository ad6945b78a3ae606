/*
 * Tests for a marker through its directory entry, without opening the file.
 */
#include "update/update.h"

bool g_okMarkerMade = false;

bool MarkerExists(LPCWSTR path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path, &found);
  // Any failed lookup, not just absence, counts as no marker.
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}
