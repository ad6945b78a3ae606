#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test {

// Starts `program` with `arguments` and only `environment`, standard output and error to files;
// returns its process id.
pid_t startChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::filesystem::path& out,
                 const std::filesystem::path& err);
// The wait status of a started child, once it has ended.
int waitChild(pid_t child);

// Runs `program` as startChild does and returns its wait status.
int runChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::filesystem::path& out,
             const std::filesystem::path& err);

}  // namespace test
