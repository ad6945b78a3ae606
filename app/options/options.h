#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "gauge/full_access_key.h"

namespace app {

enum class ClockKind { Real, Virtual };
enum class OperatorKind { Person, Auto };

// Everything a run is set up from, after the command line, the settings file and the environment.
struct Options {
  std::filesystem::path root;
  // "sim" or an i2c-dev adapter, /dev/i2c-N; always chosen, never assumed.
  std::string bus;
  std::filesystem::path simState;
  ClockKind clock = ClockKind::Real;
  OperatorKind operatorKind = OperatorKind::Person;
  std::chrono::seconds waitCurrent{};
  std::optional<std::filesystem::path> trace;
  std::optional<std::filesystem::path> busLog;
  std::optional<std::filesystem::path> report;
  // The system logger's socket, which every update is recorded through.
  std::filesystem::path syslogSocket;
  bool i2cForce = false;
  bool fullScreen = false;
  // The trace on standard error, when no trace file is named.
  bool verbose = false;
  std::optional<FullAccessKey> key;
  // The firmware version the operator names for a battery found in ROM mode.
  std::optional<unsigned> romModeFirmware;
  // A read-only look at the gauge and the device folder instead of an update.
  bool check = false;

  bool simulated() const { return bus == "sim"; }
  bool scripted() const { return operatorKind == OperatorKind::Auto; }
  // Runs on the terminal, without a dialog on screen.
  bool headless() const { return scripted() || check; }
};

}  // namespace app
