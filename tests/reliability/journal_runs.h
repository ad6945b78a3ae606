#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scripted_run.h"

// Whole runs of the tool that meet the journal of interrupted updates: power cuts at a chosen
// request, batteries left in ROM mode, records as earlier tools wrote them.
namespace test::journal_runs {

// What a power cut's process ends with.
constexpr int kPowerCut = 137;

// The request number (from 1) of the `nth` transfer of a bus log sent as `line`.
std::uint64_t requestOf(const std::vector<std::string>& log, const std::string& line, int nth = 1);

// The bus log of a healthy scripted update.
const std::vector<std::string>& healthyBusLog();

// The whole records in the run's journal folder.
std::size_t pendingRecords(const ScriptedRun& run);

// What a run that finished the battery leaves, or what it did not: empty when it did.
// `station` is the run whose device folder it used, when not its own.
std::string finishedBattery(const ScriptedRun& run, const ScriptedRun::Result& result,
                            const Image& image = image130(), const ScriptedRun* station = nullptr);

// The fault gone (the power back, the cable plugged in), as a person clears it: by editing the
// JSON the run left.
void clearFaults(const ScriptedRun& run);

// The usual arguments of `run`, on the device folder of `owner`: another battery at the same station.
std::vector<std::string> onRootOf(const ScriptedRun& owner, const ScriptedRun& run);

// The tool's process dies at `request`, as on a power cut; then the power is back.
void cutAt(ScriptedRun& run, std::uint64_t request, const std::vector<std::string>& arguments);

// The power cut at row 5's block write, on `station`'s device folder: the gauge stays in ROM mode,
// its record pending there.
void cutInRomMode(ScriptedRun& run, const ScriptedRun& station);
void cutInRomMode(ScriptedRun& run);

// The one entry of the run's journal folder.
std::filesystem::path onlyRecord(const ScriptedRun& run);

// A record as an earlier tool wrote it, holding the bytes it programmed.
void writeRecordWithBytes(const std::filesystem::path& path, std::uint32_t version, const Image& bytes);

// \DFI\SHA256SUMS listing the 0x2701 image and `image130`.
void writeSums(const ScriptedRun& run, const Image& image130);

}  // namespace test::journal_runs
