/*
 * Picks the nearest known name by edit distance, which is worked out in a table of distances
 * between prefixes of the two words.
 */
#include "app/options/closest_name.h"

#include <algorithm>

namespace app {

namespace {

// Edits between two words, a swap of neighbours counting as one.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Crossed letters, as in --hlep for --help, cost one edit on top of the distance two
      // positions back, instead of two replacements.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string_view closestName(std::string_view typed, const std::vector<std::string_view>& known) {
  std::string_view closest;
  // The limit grows with the length typed: six characters start best at 3, so 2 edits pass and 3
  // do not.
  std::size_t best = typed.size() / 3 + 1;
  for (const std::string_view name : known) {
    const std::size_t distance = editDistance(typed, name);
    // On a tie the earlier name in known stays.
    if (distance < best) {
      best = distance;
      closest = name;
    }
  }
  return closest;
}

}  // namespace app
