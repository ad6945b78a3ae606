/*
 * Turns the JSON text of a state file into a SimState, or into one line that says where it is
 * wrong. parseStateFile() has the parser report keys to a DuplicateFinder, then lets a Reader walk
 * the parsed document from state() through fields(), which calls the reader of each field present;
 * the first false return ends the walk. readStateFile() puts the disk around this: it reads the
 * file, hashes the text, wipes it, and has the live file's unsaved changes folded into the parsed
 * state.
 */
#include "drivers/sim/state_file_reader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "drivers/sim/live_state_file.h"
#include "platform/linux/input_file.h"

namespace drivers::sim {

namespace {

using nlohmann::json;

// The range of a signed 16-bit number. milliamps() spells the same limits out in its message, so
// the two must change together.
constexpr double kMinCurrent = std::numeric_limits<std::int16_t>::min();
constexpr double kMaxCurrent = std::numeric_limits<std::int16_t>::max();
constexpr std::uint64_t kMaxRequest = std::numeric_limits<std::uint64_t>::max();

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unknown field's name as the message shows it: as written when it is plain, else escaped
// onto one line (a name may hold line breaks or terminal controls), and never very long.
std::string shownName(const std::string& name) {
  constexpr std::size_t kLongest = 64;
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  // The escaped form is pure ASCII, so the cut below cannot split a character's bytes, and
  // `replace` keeps invalid UTF-8 from throwing.
  std::string shown = plain ? name : json(name).dump(-1, ' ', true, json::error_handler_t::replace);
  if (shown.size() > kLongest) shown = shown.substr(0, kLongest) + "...";
  return shown;
}

// Walks the document field by field; the first fault found is the one reported.
class Reader {
 public:
  Reader(const std::filesystem::path& file, std::string& error) : file_(file.string()), error_(error) {}

  // Returns false so that a reader can report and stop in one `return fail(...)`. Callers must
  // pass that false on, since a second call would overwrite the first message.
  bool fail(std::string_view field, std::string_view problem) {
    error_ = file_ + ": " + std::string(field) + ": " + std::string(problem);
    return false;
  }

  using FieldReader = std::function<bool(const json& value, const std::string& field)>;

  // An object of the fields `known` names, each read by its reader; any other field is refused.
  bool fields(const json& object, const std::string& prefix,
              std::initializer_list<std::pair<std::string_view, FieldReader>> known) {
    // Unknown names are looked for before any value is read: {"rom_mode": 1, "x": 2} is reported
    // for x, not for rom_mode.
    for (const auto& item : object.items()) {
      bool isKnown = false;
      for (const auto& field : known) isKnown = isKnown || item.key() == field.first;
      if (!isKnown) return fail(prefix + shownName(item.key()), "unknown field");
    }
    for (const auto& [name, read] : known) {
      const std::string key(name);
      // A field that is absent is skipped, so its target keeps the default it came with. Readers
      // run in the order of `known`, not that of the file.
      if (object.contains(key) && !read(object[key], prefix + key)) return false;
    }
    return true;
  }

  bool word(const json& value, std::string_view field, std::uint16_t& out) {
    if (!value.is_string()) return fail(field, "expected a hex string such as \"0x1234\"");
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
      return fail(field, "expected a hex string such as \"0x1234\"");
    }
    std::uint32_t number = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
      const int digit = hexDigit(text[i]);
      if (digit < 0) return fail(field, "expected a hex string such as \"0x1234\"");
      number = number << 4 | static_cast<std::uint32_t>(digit);
      // Checked at each digit, before further shifts could push high bits out of 32: "0x12345"
      // stops when `number` reaches 0x12345. Leading zeros are accepted, so "0x00001" is 1.
      if (number > 0xFFFF) return fail(field, "outside 16 bits");
    }
    out = static_cast<std::uint16_t>(number);
    return true;
  }

  bool flag(const json& value, std::string_view field, bool& out) {
    if (!value.is_boolean()) return fail(field, "expected true or false");
    out = value.get<bool>();
    return true;
  }

  // The parser stores an integer as unsigned only when it has no minus sign and fits 64 bits, so
  // -1, 5.0 and 2e3 all fail the first test. `out` is written only on success. `problem` replaces
  // the range message, which would say little where the maximum is that of 64 bits.
  bool whole(const json& value, std::string_view field, std::uint64_t minimum, std::uint64_t maximum,
             std::uint64_t& out, std::string_view problem = {}) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() < minimum ||
        value.get<std::uint64_t>() > maximum) {
      if (!problem.empty()) return fail(field, problem);
      return fail(field, "expected a whole number from " + std::to_string(minimum) + " to " +
                             std::to_string(maximum));
    }
    out = value.get<std::uint64_t>();
    return true;
  }

  bool requestNumber(const json& value, std::string_view field, std::optional<std::uint64_t>& out) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    std::uint64_t number = 0;
    if (!whole(value, field, 1, kMaxRequest, number, "expected null or a request number of 1 or more")) {
      return false;
    }
    out = number;
    return true;
  }

  bool milliamps(const json& value, std::string_view field, double& out) {
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < kMinCurrent ||
        value.get<double>() > kMaxCurrent) {
      return fail(field, "expected a number of mA from -32768 to 32767");
    }
    out = value.get<double>();
    return true;
  }

  // A plain number is a fixed current, an array a profile. The points gather in a local list and
  // reach `out` only when all of them are good.
  bool current(const json& value, Current& out) {
    constexpr std::string_view field = "current_mA";
    if (value.is_number()) {
      double mA = 0;
      if (!milliamps(value, field, mA)) return false;
      out = mA;
      return true;
    }
    if (!value.is_array() || value.empty()) {
      return fail(field, "expected a number of mA or a profile [[ms, mA], ...] of one point or more");
    }
    std::vector<CurrentPoint> points;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string pointField = std::string(field) + "[" + std::to_string(i) + "]";
      const json& point = value[i];
      if (!point.is_array() || point.size() != 2) return fail(pointField, "expected a point [ms, mA]");
      const json& ms = point[0];
      if (!ms.is_number() || !std::isfinite(ms.get<double>()) || ms.get<double>() < 0) {
        return fail(pointField, "expected a time of 0 ms or more");
      }
      // Equal times pass; only a step back fails. In [[0, 480], [5, 45], [4, 0]] the third point
      // is reported as current_mA[2].
      if (!points.empty() && ms.get<double>() < points.back().ms) {
        return fail(pointField, "times must not go backwards");
      }
      double mA = 0;
      if (!milliamps(point[1], pointField, mA)) return false;
      points.push_back({ms.get<double>(), mA});
    }
    out = std::move(points);
    return true;
  }

  bool dataFlash(const json& value, std::array<std::uint8_t, kDataFlashSize>& out) {
    constexpr std::string_view field = "data_flash";
    if (!value.is_string()) return fail(field, "expected a string of 2048 hex digits");
    const auto& text = value.get_ref<const std::string&>();
    // The exact length keeps the index 2 * i + 1 below within the text. Each byte is two digits,
    // the high one first: "3c" gives 0x3C.
    if (text.size() != 2 * kDataFlashSize) {
      return fail(field, "expected 2048 hex digits, found " + std::to_string(text.size()) + " characters");
    }
    for (std::size_t i = 0; i < kDataFlashSize; ++i) {
      const int high = hexDigit(text[2 * i]);
      const int low = hexDigit(text[2 * i + 1]);
      if (high < 0 || low < 0)
        return fail(field, "not a hex digit at character " + std::to_string(2 * i + 1));
      out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
  }

  // The index goes into the field name, so a bad third entry is reported as, say,
  // faults.fail_requests[2]. Order and repeats are kept as given.
  bool requestNumbers(const json& requests, const std::string& field, std::vector<std::uint64_t>& out) {
    if (!requests.is_array()) return fail(field, "expected a list of request numbers");
    out.clear();
    for (std::size_t i = 0; i < requests.size(); ++i) {
      std::uint64_t number = 0;
      if (!whole(requests[i], field + "[" + std::to_string(i) + "]", 1, kMaxRequest, number,
                 "expected a request number of 1 or more")) {
        return false;
      }
      out.push_back(number);
    }
    return true;
  }

  // The lambdas write straight into `out` through references; fields() calls them before it
  // returns, so none outlives its target.
  bool faults(const json& value, SimFaults& out) {
    if (!value.is_object()) return fail("faults", "expected an object");
    return fields(
        value, "faults.",
        {{"driver_absent", [&](const json& v, const std::string& f) { return flag(v, f, out.driverAbsent); }},
         {"refuse_requests",
          [&](const json& v, const std::string& f) { return flag(v, f, out.refuseRequests); }},
         {"erase_failures",
          [&](const json& v, const std::string& f) {
            std::uint64_t count = 0;
            if (!whole(v, f, 0, std::numeric_limits<std::uint32_t>::max(), count)) return false;
            // The maximum given to whole() keeps this narrowing to 32 bits lossless.
            out.eraseFailures = static_cast<std::uint32_t>(count);
            return true;
          }},
         {"refuse_rows",
          [&](const json& rows, const std::string& f) {
            if (!rows.is_array()) return fail(f, "expected a list of row numbers");
            out.refuseRows.clear();
            for (std::size_t i = 0; i < rows.size(); ++i) {
              std::uint64_t row = 0;
              if (!whole(rows[i], f + "[" + std::to_string(i) + "]", 0, kRows - 1, row)) return false;
              out.refuseRows.push_back(static_cast<std::uint32_t>(row));
            }
            return true;
          }},
         {"fail_requests",
          [&](const json& v, const std::string& f) { return requestNumbers(v, f, out.failRequests); }},
         {"unacknowledged_requests",
          [&](const json& v, const std::string& f) {
            return requestNumbers(v, f, out.unacknowledgedRequests);
          }},
         {"fail_from_request",
          [&](const json& v, const std::string& f) { return requestNumber(v, f, out.failFromRequest); }},
         {"abort_at_request",
          [&](const json& v, const std::string& f) { return requestNumber(v, f, out.abortAtRequest); }},
         {"unplug_at_request",
          [&](const json& v, const std::string& f) { return requestNumber(v, f, out.unplugAtRequest); }}});
  }

  // `out` is filled field by field, so after a false return it may be half new; parseStateFile()
  // then drops it. A field added here needs its twin in stateFileText(), or a rewrite of the file
  // would lose it.
  bool state(const json& root, SimState& out) {
    if (!root.is_object()) return fail("(top level)", "expected an object");
    return fields(
        root, "",
        {{"firmware_version",
          [&](const json& v, const std::string& f) { return word(v, f, out.firmwareVersion); }},
         {"full_access_key",
          [&](const json& key, const std::string& f) {
            if (!key.is_array() || key.size() != 2)
              return fail(f, "expected two hex words such as [\"0x1234\", \"0x5678\"]");
            return word(key[0], f + "[0]", out.fullAccessKey[0]) &&
                   word(key[1], f + "[1]", out.fullAccessKey[1]);
          }},
         {"current_mA", [&](const json& v, const std::string&) { return current(v, out.current); }},
         {"it_enable_delay_ms",
          [&](const json& delay, const std::string& f) {
            std::uint64_t ms = 0;
            if (delay.is_null()) {
              out.itEnableDelayMs.reset();
            } else if (whole(delay, f, 0, std::numeric_limits<std::uint32_t>::max(), ms,
                             "expected null (never) or a whole number of ms")) {
              out.itEnableDelayMs = static_cast<std::uint32_t>(ms);
            } else {
              return false;
            }
            return true;
          }},
         {"rom_mode", [&](const json& v, const std::string& f) { return flag(v, f, out.romMode); }},
         {"it_enabled", [&](const json& v, const std::string& f) { return flag(v, f, out.itEnabled); }},
         {"data_flash", [&](const json& v, const std::string&) { return dataFlash(v, out.dataFlash); }},
         {"faults", [&](const json& v, const std::string&) { return faults(v, out.faults); }}});
  }

 private:
  std::string file_;
  std::string& error_;
};

// Where a parse stopped, as a person counts: line and column from 1.
std::string position(std::string_view text, std::size_t byte) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Finds the first field an object holds twice: the parser itself would keep the last silently.
class DuplicateFinder {
 public:
  // Called by the parser as it goes. An open object has its own set of names in objects_ and the
  // key it stands under in path_; the two grow and shrink together. Returning true keeps the
  // parsed value, so the callback observes the parse without altering it.
  bool operator()(int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        objects_.emplace_back();
        path_.push_back(pendingKey_);
        break;
      case json::parse_event_t::object_end:
        objects_.pop_back();
        path_.pop_back();
        break;
      case json::parse_event_t::key: {
        pendingKey_ = parsed.get<std::string>();
        if (!duplicate_ && !objects_.back().insert(pendingKey_).second) {
          std::string name;
          // Starts at 1 because the top-level object was pushed under no key. For a second
          // refuse_rows inside faults, path_ holds that nameless entry and then faults, and the
          // result is faults.refuse_rows.
          for (std::size_t i = 1; i < path_.size(); ++i) name += shownName(path_[i]) + ".";
          duplicate_ = name + shownName(pendingKey_);
        }
        break;
      }
      default:
        break;
    }
    return true;
  }
  const std::optional<std::string>& duplicate() const { return duplicate_; }

 private:
  std::vector<std::set<std::string>> objects_;
  std::vector<std::string> path_;
  std::string pendingKey_;
  std::optional<std::string> duplicate_;
};

}  // namespace

host::Result<SimState> parseStateFile(std::string_view text, const std::filesystem::path& file) {
  std::string error;
  json root;
  DuplicateFinder duplicates;
  try {
    // std::ref is needed: the parser takes its callback by value, and a copy would keep the
    // finding to itself, leaving `duplicates` empty.
    root = json::parse(text, std::ref(duplicates));
  } catch (const json::parse_error& e) {
    // Only the position is shown: the file's text may hold the key.
    return host::Failure{file.string() + ": not valid JSON (" + position(text, e.byte) + ")"};
  } catch (const json::out_of_range&) {
    // A number such as 1e999 is well formed but holds no value: the parser throws apart from syntax.
    return host::Failure{file.string() + ": not valid JSON (a number too large to hold)"};
  }
  if (duplicates.duplicate()) {
    return host::Failure{file.string() + ": " + *duplicates.duplicate() + ": given twice"};
  }
  SimState state;
  Reader reader(file, error);
  if (!reader.state(root, state)) return host::Failure{error};
  return state;
}

host::Result<StateFileRead> readStateFile(const std::filesystem::path& file) {
  auto input = host::readInputFile(file);
  if (!input) {
    const host::InputFailure& failure = input.error();
    // A link whose target is gone names a gauge that is elsewhere: never one made anew over it, so
    // no errno says it is missing.
    std::error_code code;
    if (failure.kind == host::InputFailure::Kind::Missing && std::filesystem::is_symlink(file, code))
      return host::Failure{file.string() + ": a link to " +
                           std::filesystem::read_symlink(file, code).string() + ", which does not exist"};
    // The cause goes along so that load() can tell ENOENT, where it makes a new file, from other
    // failures, where it stops.
    return host::Failure{file.string() + ": " + failure.describe(), failure.cause};
  }
  auto parsed = parseStateFile(input->text, file);
  // Parsing and hashing both need the text, so they come before the wipe; the parse result is
  // looked at only afterwards, so the text of a bad file is wiped too. The hash covers the text
  // itself, not the parsed values: reformatting the JSON counts as an edit.
  const std::uint64_t hash = LiveStateFile::hashOf(input->text);
  // The file holds the emulated gauge's key.
  host::wipe(input->text);
  if (!parsed) return parsed.error();
  StateFileRead read{std::move(*parsed), hash};
  // Needs the hash of the JSON as read, to tell whether the live file belongs to it. A true result
  // makes load() write the merged state back.
  const auto folded = LiveStateFile::fold(file, hash, read.state);
  if (!folded) return folded.error();
  read.folded = *folded;
  return read;
}

}  // namespace drivers::sim
