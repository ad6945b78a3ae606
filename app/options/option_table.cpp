#include "app/options/option_table.h"

#include <algorithm>

namespace app {

const OptionSpec* optionNamed(std::string_view name) {
  const auto found = std::find_if(kOptionTable.begin(), kOptionTable.end(), [name](const OptionSpec& option) {
    return !name.empty() && option.name == name;
  });
  return found == kOptionTable.end() ? nullptr : &*found;
}

std::optional<std::string> whyNotOnBus(const OptionSpec& option, unsigned bus) {
  if ((option.appliesTo & bus) != 0) return std::nullopt;
  return (option.appliesTo & kSimBus) != 0 ? "applies to --bus sim only" : "applies to --bus /dev/i2c-N only";
}

std::optional<std::string> whyNotInRun(const OptionSpec& option, unsigned run) {
  if ((option.appliesTo & run) != 0) return std::nullopt;
  if (run == kCheck) return "does not apply to --check";
  std::string runs = (option.appliesTo & kPerson) != 0 ? "--operator person" : "--operator auto";
  if ((option.appliesTo & kCheck) != 0) runs += " or --check";
  return "applies to " + runs + " only";
}

}  // namespace app
