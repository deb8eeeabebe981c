/*
 * Writes a conversation log as text: FromDriver and ToDriver go through Line, which escapes the
 * bytes and appends the note, while ImageLine logs sizes instead of pixel data and Note writes its
 * text as given. Each entry ends in a flush.
 */
#include "scanner/transcript.h"

#include <ostream>

namespace scanner {

std::string EscapeBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    // Without the cast a byte from 0x80 up could be negative as a char and index kHex out of
    // bounds below; 0x9C must give \x9C.
    auto b = static_cast<unsigned char>(c);
    if (b == 0x1B) {
      text += "\\e";
    } else if (b == '\\') {
      text += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      text += c;
    } else {
      text += "\\x";
      text += kHex[b >> 4];
      text += kHex[b & 0xF];
    }
  }
  return text;
}

void Transcript::Line(char direction, std::string_view bytes, std::string_view note) {
  out_ << direction << ' ' << EscapeBytes(bytes);
  if (!note.empty()) out_ << "  # " << note;
  // A transcript is read while the device runs, and must survive the process being killed.
  out_ << std::endl;
}

void Transcript::FromDriver(std::string_view bytes, std::string_view note) { Line('>', bytes, note); }

void Transcript::ToDriver(std::string_view bytes, std::string_view note) { Line('<', bytes, note); }

void Transcript::ImageLine(std::int64_t number, std::int64_t lines, std::int64_t bytes, std::int64_t bytesPerLine) {
  out_ << "< [image line " << number << " of " << lines << ": " << bytes << " bytes";
  if (bytes != bytesPerLine) out_ << ", short of " << bytesPerLine;
  out_ << ']' << std::endl;
}

void Transcript::Note(std::string_view text) { out_ << "# " << text << std::endl; }

}  // namespace scanner
