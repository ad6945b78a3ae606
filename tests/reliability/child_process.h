#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test {

// Runs `program` with `arguments` and only `environment`, standard output and error to files;
// returns the wait status.
int runChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::filesystem::path& out,
             const std::filesystem::path& err);

}  // namespace test
