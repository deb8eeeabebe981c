// Integer types of the 16-bit platform. Handles, WPARAM, BOOL and message results are 16 bits wide,
// LPARAM and far addresses 32 bits, exactly as code written for the 16-bit system expects them.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records crossing the host boundary are little-endian");

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint16_t;
using INT16 = std::int16_t;
using LONG = std::int32_t;
using BOOL = std::int16_t;

using HANDLE = WORD;
using HWND = WORD;
using HINSTANCE = WORD;
using HMODULE = WORD;
using HRSRC = WORD;
using HGLOBAL = WORD;
using HFILE = std::int16_t;

using WPARAM = WORD;
using LPARAM = LONG;
using LRESULT = std::int16_t;

// A far address: selector in the high word, offset in the low word.
using FARADDR = DWORD;

using FARPROC = void (*)();
using DLGPROC = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr HFILE HFILE_ERROR = -1;

constexpr WORD LOWORD(DWORD value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(DWORD value) { return static_cast<WORD>(value >> 16); }
constexpr BYTE LOBYTE(WORD value) { return static_cast<BYTE>(value & 0xFF); }
constexpr BYTE HIBYTE(WORD value) { return static_cast<BYTE>(value >> 8); }
constexpr DWORD MAKELONG(WORD low, WORD high) { return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(MAKELONG(low, high)); }
constexpr FARADDR MAKELP(WORD selector, WORD offset) { return MAKELONG(offset, selector); }
constexpr WORD SELECTOROF(FARADDR address) { return HIWORD(address); }
constexpr WORD OFFSETOF(FARADDR address) { return LOWORD(address); }
