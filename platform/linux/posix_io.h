#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

// Writes all of `bytes`: 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes);

// Reads until `into` is full or the file ends: how many bytes were read, or -1 with errno set.
ssize_t readAll(int fd, std::span<char> into);

// Puts `contents` in place of `name` in the folder open as `folder`, whole or not at all: written
// to ".NAME.XXXXXX" beside it (made with `createMode`, so that one holding a key is private even
// when a kill leaves it), synced, given `finalMode` if any, renamed over `name`, then the folder
// synced. 0, or the errno of the step that failed; the temporary file is then gone.
int replaceAtomically(int folder, const std::string& name, std::string_view contents, mode_t createMode,
                      std::optional<mode_t> finalMode = std::nullopt);

// Whether `entry` is a temporary file that replaceAtomically() makes for `name`.
bool isReplacementOf(std::string_view entry, std::string_view name);

// "0x3001"
std::string hexWord(unsigned value);
// "0x0b", as i2c-tools write bytes and addresses.
std::string hexByte(unsigned value);
// Two lower-case digits a byte.
std::string hexBytes(std::span<const unsigned char> bytes);

}  // namespace host
