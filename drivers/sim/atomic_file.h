#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace drivers::sim {

// Writes `contents` to a temporary file beside `file`, syncs it and renames it over `file`, so a
// crash at any point leaves either the old file or the new one. An existing file's permissions are
// kept; a new file is readable by its owner only (it holds the gauge's key).
bool replaceFileAtomically(const std::filesystem::path& file, std::string_view contents, std::string& error);

}  // namespace drivers::sim
