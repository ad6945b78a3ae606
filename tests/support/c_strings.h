#pragma once

#include <string>
#include <vector>

namespace test {

// The texts as the null-terminated array of C strings that exec and spawn take; valid while the
// texts live unchanged.
inline std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace test
