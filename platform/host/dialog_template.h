#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

// One control of a classic dialog template.
struct DialogItem {
  std::uint32_t style = 0;
  std::uint32_t extendedStyle = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint16_t id = 0;
  std::optional<std::uint16_t> classAtom;  // a predefined class given by its atom
  std::u16string className;                // the class's name, the atom's name for predefined ones
  std::u16string text;
  std::vector<std::byte> creationData;
};

// A classic (not extended) dialog template, parsed.
struct DialogTemplate {
  std::uint32_t style = 0;
  std::uint32_t extendedStyle = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::u16string menu;
  std::u16string className;
  std::u16string title;
  std::uint16_t pointSize = 0;
  std::u16string font;
  std::vector<DialogItem> items;
};

constexpr std::uint32_t DS_SETFONT = 0x40;

// Reads the template from exactly these bytes; nothing outside them is touched. Empty for a
// template that is cut short, extended, or otherwise not one.
std::optional<DialogTemplate> parseDialogTemplate(std::span<const std::byte> bytes);

}  // namespace host
