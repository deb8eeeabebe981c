#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scanner {

// ESC "*s" parameter "d" value terminator. With padTo the value gets leading zeros until the
// reply is that long, so the only capital letter is still the terminator.
std::string NumericReply(int parameter, std::string_view value, char terminator, std::size_t padTo = 0);
std::string NumericReply(int parameter, std::int64_t value, char terminator, std::size_t padTo = 0);

// ESC "*s" parameter "d" length "W", then the data.
std::string BlockReply(int parameter, std::string_view data);

}  // namespace scanner
