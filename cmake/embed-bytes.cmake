# Writes OUTPUT, a C++ source defining `std::span<const std::byte> NAME()` (qualified, declared in
# HEADER) over the bytes of INPUT, for data a resource compiler would have linked into the module.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
       "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Made by cmake/embed-bytes.cmake from ${INPUT}.
#include \"${HEADER}\"

namespace {
const unsigned char kBytes[] = {
${bytes}};
}  // namespace

std::span<const std::byte> ${NAME}() { return std::as_bytes(std::span(kBytes)); }
")
