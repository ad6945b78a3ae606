#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace test {

// What in a run's JSON document differs from the field table the README gives for it: a field the
// table lacks, one missing, or one of another type; one line each, empty when none.
std::string runDocumentMismatches(const nlohmann::json& document);

}  // namespace test
