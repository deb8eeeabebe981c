// The binary dialog template of the 16-bit platform (resource type RT_DIALOG), read with a bounds
// check at every field so that a damaged resource yields nothing instead of a stray read.
//
// Header: style DWORD, item count BYTE, x, y, cx, cy WORDs, menu name, class name, caption, and when
// the style has DS_SETFONT a point size WORD and a face name. Each item: x, y, cx, cy, id WORDs,
// style DWORD, class (one byte 0x80..0x85 for the platform's control classes, else a string), text,
// and a count BYTE of extra bytes that follow. Strings are NUL-terminated; a menu name or an item
// text that begins with 0xFF is an ordinal WORD instead.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "win16/types.h"

namespace win16 {

constexpr BYTE kClassButton = 0x80;
constexpr BYTE kClassEdit = 0x81;
constexpr BYTE kClassStatic = 0x82;
constexpr BYTE kClassListBox = 0x83;
constexpr BYTE kClassScrollBar = 0x84;
constexpr BYTE kClassComboBox = 0x85;

struct DialogItemTemplate {
  INT16 x = 0;
  INT16 y = 0;
  INT16 cx = 0;
  INT16 cy = 0;
  WORD id = 0;
  DWORD style = 0;
  BYTE classByte = 0;     // 0x80..0x85, or 0 when the class is given by name
  std::string className;  // the platform's spelling for a class byte ("Button", ...), else the name
  std::string text;
  std::vector<BYTE> extra;
};

struct DialogTemplate {
  DWORD style = 0;
  INT16 x = 0;
  INT16 y = 0;
  INT16 cx = 0;
  INT16 cy = 0;
  std::string menu;
  std::string className;
  std::string caption;
  WORD pointSize = 0;  // with DS_SETFONT only
  std::string faceName;
  std::vector<DialogItemTemplate> items;
};

// The platform's name of a class byte; empty for a byte that names no class.
std::string ClassNameOfByte(BYTE classByte);

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const BYTE> bytes);

}  // namespace win16
