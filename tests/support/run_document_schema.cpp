#include "tests/support/run_document_schema.h"

#include <fstream>
#include <map>
#include <regex>

namespace test {

namespace {

// "image.name" -> "string or null", from the README's table.
std::map<std::string, std::string> fieldTable() {
  std::ifstream readme(std::string(BDU_SOURCE_DIR) + "/README.md");
  static const std::regex row(R"(^\| `([a-zA-Z0-9_.\[\]]+)` \| ([a-z ]+) \| .*\|$)");
  std::map<std::string, std::string> table;
  bool inSection = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("#")) inSection = line == "### The run's JSON document";
    std::smatch match;
    if (inSection && std::regex_match(line, match, row)) table[match[1]] = match[2];
  }
  return table;
}

bool hasType(const nlohmann::json& value, const std::string& type) {
  const bool nullable = type.ends_with(" or null");
  if (value.is_null()) return nullable;
  const std::string base = nullable ? type.substr(0, type.size() - 8) : type;
  if (base == "number") return value.is_number();
  if (base == "string") return value.is_string();
  if (base == "boolean") return value.is_boolean();
  if (base == "object") return value.is_object();
  if (base == "array of strings")
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const auto& e) { return e.is_string(); });
  if (base == "array of objects")
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const auto& e) { return e.is_object(); });
  return false;
}

std::string parentOf(const std::string& field) {
  const auto dot = field.rfind('.');
  return dot == std::string::npos ? "" : field.substr(0, dot);
}

void compare(const nlohmann::json& object, const std::string& prefix,
             const std::map<std::string, std::string>& table, std::string& out) {
  for (const auto& [key, value] : object.items()) {
    const std::string field = prefix.empty() ? key : prefix + "." + key;
    const auto row = table.find(field);
    if (row == table.end()) {
      out += field + ": not in the README's table\n";
      continue;
    }
    if (!hasType(value, row->second)) {
      out += field + ": " + value.dump() + " is no " + row->second + "\n";
      continue;
    }
    if (value.is_object()) compare(value, field, table, out);
    if (value.is_array()) {
      for (const auto& element : value) {
        if (element.is_object()) compare(element, field + "[]", table, out);
      }
    }
  }
  for (const auto& [field, type] : table) {
    if (parentOf(field) != prefix) continue;
    const std::string key = prefix.empty() ? field : field.substr(prefix.size() + 1);
    if (!object.contains(key)) out += field + ": missing\n";
  }
}

}  // namespace

std::string runDocumentMismatches(const nlohmann::json& document) {
  const auto table = fieldTable();
  if (table.empty()) return "the README has no field table for the run's JSON document\n";
  if (!document.is_object()) return "the document is no JSON object\n";
  std::string out;
  compare(document, "", table, out);
  return out;
}

}  // namespace test
