#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/linux/result.h"

namespace drivers::sim {

// Writes `contents` to a temporary file beside `file`, syncs it and renames it over `file`, so a
// crash at any point leaves either the old file or the new one. The temporary file is readable by
// its owner only (it holds the gauge's key); the file in place keeps an existing file's permissions.
host::Result<host::Done> replaceFileAtomically(const std::filesystem::path& file, std::string_view contents);

// Removes the temporary files of `file` that a run killed mid-write left beside it.
void removeLeftTemporaries(const std::filesystem::path& file);

}  // namespace drivers::sim
