#pragma once

#include <string>
#include <string_view>

#include "platform/host/text.h"
#include "update/journal.h"
#include "update/update.h"

// The device's paths as the tool names them, each taken from the logic's own constant.
namespace app {

// The folder a device path stands in: "\DFI" for "\DFI\Interrupted".
constexpr std::u16string_view folderOf(std::u16string_view path) { return path.substr(0, path.rfind(u'\\')); }
// The entry a device path names in its folder: "Interrupted" for "\DFI\Interrupted".
constexpr std::u16string_view entryOf(std::u16string_view path) { return path.substr(path.rfind(u'\\') + 1); }

// "\DFI": the folder of the images, SHA256SUMS, the markers and the journal.
constexpr std::u16string_view kDeviceFolder = folderOf(DFI_JOURNAL_FOLDER);
static_assert(folderOf(DFI_MARKER_OK) == kDeviceFolder && folderOf(DFI_CHECKSUMS) == kDeviceFolder);

// The journal folder as the tool says it: "\DFI\Interrupted\".
inline std::string journalFolderText() { return host::toUtf8(DFI_JOURNAL_FOLDER) + "\\"; }
// The entry name of \DFI's journal folder, or of a marker, in UTF-8.
inline std::string entryName(std::u16string_view path) { return host::toUtf8(entryOf(path)); }

}  // namespace app
