/*
 * Expands a printf-like format into a buffer of fixed size in a single pass. wvsprintf parses each
 * conversion into a Conversion, takes the next argument and passes numbers to FormatInteger, while
 * text and characters go straight to Pad. Pad lays out sign, fill and body for all of them.
 * Everything is written through one BoundedWriter, which drops what no longer fits, and its Finish
 * has to come last because it sets the closing NUL.
 */
#include "win16/format.h"

#include <cstring>
#include <string_view>

namespace {

class BoundedWriter {
 public:
  // One byte is held back for the NUL: a size of 10 leaves room for 9 characters. Finish writes
  // even at capacity 0, so the buffer must have at least one byte, which wvsprintf checks
  // beforehand.
  BoundedWriter(char* buffer, std::size_t size) : buffer_(buffer), capacity_(size == 0 ? 0 : size - 1) {}

  void Put(char c) {
    if (count_ < capacity_) buffer_[count_++] = c;
  }
  void Put(std::string_view text) {
    for (char c : text) Put(c);
  }
  void Repeat(char c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Put(c);
  }
  int Finish() {
    buffer_[count_] = '\0';
    // Counts what was stored, not what the full text would have needed, so a cut result cannot be
    // told from the return value.
    return static_cast<int>(count_);
  }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t count_ = 0;
};

struct Conversion {
  bool left = false;
  bool zero = false;
  bool alternate = false;
  std::size_t width = 0;
  // -1 means that no precision was given. For text this differs from 0, which cuts it to nothing.
  int precision = -1;
  bool isLong = false;
  char type = 0;
};

// Digits of a number, most significant first, into `out`; returns how many.
std::size_t Digits(std::uint64_t value, unsigned base, bool upper, char* out) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // 32 places are ample for bases 10 and 16, as a 64-bit value has at most 20 decimal digits.
  char reversed[32];
  std::size_t n = 0;
  // The test stands at the end so that 0 still yields one digit.
  do {
    reversed[n++] = set[value % base];
    value /= base;
  } while (value != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

// Zero fill goes between prefix and body, space fill outside both. "%05d" with -42 has a total of
// 3 and a fill of 2 and gives "-0042"; "%5d" gives "  -42". Left alignment overrides the zero
// flag.
void Pad(BoundedWriter& out, const Conversion& conv, std::string_view prefix, std::string_view body,
         std::size_t zeros) {
  const std::size_t total = prefix.size() + zeros + body.size();
  const std::size_t fill = conv.width > total ? conv.width - total : 0;
  if (!conv.left && !conv.zero) out.Repeat(' ', fill);
  out.Put(prefix);
  if (!conv.left && conv.zero) out.Repeat('0', fill);
  out.Repeat('0', zeros);
  out.Put(body);
  if (conv.left) out.Repeat(' ', fill);
}

void FormatInteger(BoundedWriter& out, const Conversion& conv, std::int64_t raw) {
  // Without 'l' the argument is the 16-bit word the platform would have pushed.
  std::int64_t value = conv.isLong ? static_cast<std::int64_t>(static_cast<std::int32_t>(raw))
                                   : static_cast<std::int64_t>(static_cast<std::int16_t>(raw));
  // The same bits read without a sign: 40000 without 'l' prints as 40000 with %u but as -25536
  // with %d.
  const std::uint64_t unsignedValue = conv.isLong ? static_cast<std::uint32_t>(raw) : static_cast<std::uint16_t>(raw);
  char digits[32];
  std::size_t n = 0;
  std::string_view prefix;
  switch (conv.type) {
    case 'd':
    case 'i':
      if (value < 0) {
        prefix = "-";
        // Negating in 64 bits keeps the lowest 32-bit number, -2147483648, from overflowing.
        n = Digits(static_cast<std::uint64_t>(-value), 10, false, digits);
      } else {
        n = Digits(static_cast<std::uint64_t>(value), 10, false, digits);
      }
      break;
    case 'u':
      n = Digits(unsignedValue, 10, false, digits);
      break;
    case 'x':
      n = Digits(unsignedValue, 16, false, digits);
      if (conv.alternate && unsignedValue != 0) prefix = "0x";
      break;
    case 'X':
      n = Digits(unsignedValue, 16, true, digits);
      if (conv.alternate && unsignedValue != 0) prefix = "0X";
      break;
    default:
      return;
  }
  // Precision is a minimum number of digits: "%.3d" with 7 adds two zeros and gives "007".
  const std::size_t zeros = conv.precision > 0 && static_cast<std::size_t>(conv.precision) > n
                                ? static_cast<std::size_t>(conv.precision) - n
                                : 0;
  Pad(out, conv, prefix, std::string_view(digits, n), zeros);
}

}  // namespace

int wvsprintf(char* buffer, std::size_t size, const char* format, std::span<const win16::FormatArg> args) {
  using win16::FormatArg;
  if (buffer == nullptr || size == 0) return 0;
  BoundedWriter out(buffer, size);
  if (format == nullptr) return out.Finish();
  std::size_t next = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    ++p;
    // A lone '%' at the end prints nothing. Leaving here also keeps the loop's ++p from stepping
    // over the NUL.
    if (*p == '\0') break;
    if (*p == '%') {
      out.Put('%');
      continue;
    }
    Conversion conv;
    for (;; ++p) {
      if (*p == '-')
        conv.left = true;
      else if (*p == '0')
        conv.zero = true;
      else if (*p == '#')
        conv.alternate = true;
      else
        break;
    }
    while (*p >= '0' && *p <= '9') {
      // Stops the value from growing without end while the digits are still consumed: "99999"
      // stays at 9999. The precision below is limited in the same way.
      if (conv.width < 1024) conv.width = conv.width * 10 + static_cast<std::size_t>(*p - '0');
      ++p;
    }
    if (*p == '.') {
      ++p;
      conv.precision = 0;
      while (*p >= '0' && *p <= '9') {
        if (conv.precision < 1024) conv.precision = conv.precision * 10 + (*p - '0');
        ++p;
      }
    }
    if (*p == 'l' || *p == 'L') {
      conv.isLong = true;
      ++p;
    }
    if (*p == '\0') break;
    conv.type = *p;
    // strchr would also find the closing NUL of the list, so the check for the end of the format
    // has to come before this.
    const bool known = std::strchr("diuxXcs", conv.type) != nullptr;
    if (!known) {
      // An unknown conversion character is printed as itself, as the platform does.
      out.Put(conv.type);
      // No argument is used up: "%q%d" with 5 gives "q5".
      continue;
    }
    const FormatArg* arg = next < args.size() ? &args[next] : nullptr;
    // Advances even if the argument is missing or of the wrong kind, so later conversions keep
    // their places: "%d%s" with "a" and "b" prints only "b".
    ++next;
    if (arg == nullptr) continue;
    if (conv.type == 's') {
      if (arg->kind() != FormatArg::Kind::Text || arg->text() == nullptr) continue;
      std::string_view text(arg->text());
      if (conv.precision >= 0 && text.size() > static_cast<std::size_t>(conv.precision)) {
        text = text.substr(0, static_cast<std::size_t>(conv.precision));
      }
      Conversion textConv = conv;
      // Text is filled with spaces even under the '0' flag, and so are single characters below.
      textConv.zero = false;
      Pad(out, textConv, {}, text, 0);
    } else if (arg->kind() != FormatArg::Kind::Integer) {
      continue;
    } else if (conv.type == 'c') {
      const char c = static_cast<char>(arg->integer());
      Conversion charConv = conv;
      charConv.zero = false;
      Pad(out, charConv, {}, std::string_view(&c, 1), 0);
    } else {
      FormatInteger(out, conv, arg->integer());
    }
  }
  return out.Finish();
}
