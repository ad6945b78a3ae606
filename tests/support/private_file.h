#pragma once

#include <filesystem>
#include <string_view>

namespace test {

// Writes `text` to `file`, readable and writable by its owner only, as a settings file that holds
// the full-access key must be.
void writePrivateFile(const std::filesystem::path& file, std::string_view text);

}  // namespace test
