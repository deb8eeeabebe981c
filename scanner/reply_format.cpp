/*
 * Builds numeric and block replies as byte strings; the integer overload turns its value into text
 * and leaves sign, padding and terminator to the text one.
 */
#include "scanner/reply_format.h"

namespace scanner {

std::string NumericReply(int parameter, std::string_view value, char terminator, std::size_t padTo) {
  std::string head = "\x1b*s" + std::to_string(parameter) + "d";
  std::string sign;
  if (!value.empty() && value.front() == '-') {
    sign = "-";
    value.remove_prefix(1);
  }
  std::string reply = head + sign;
  const std::size_t length = reply.size() + value.size() + (terminator ? 1 : 0);
  // The sign is already in reply, so the zeros land between it and the digits: parameter 5, value
  // -20, 'V' and padTo 10 need 9 bytes unpadded and become ESC*s5d-020V.
  if (padTo > length) reply.append(padTo - length, '0');
  reply += value;
  if (terminator) reply += terminator;
  return reply;
}

std::string NumericReply(int parameter, std::int64_t value, char terminator, std::size_t padTo) {
  return NumericReply(parameter, std::to_string(value), terminator, padTo);
}

std::string BlockReply(int parameter, std::string_view data) {
  std::string reply = "\x1b*s" + std::to_string(parameter) + "d" + std::to_string(data.size()) + "W";
  reply += data;
  return reply;
}

}  // namespace scanner
