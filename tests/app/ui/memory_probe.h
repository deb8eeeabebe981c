// What a request costs the server in memory, for tests that run the server in their own process, and
// the compressed bodies that would cost it dearly.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <string>

namespace app::ui {

// The kernel's figures of this process in bytes: the peak since ResetPeak, and now.
inline std::size_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size())) * 1024;
  }
  throw std::runtime_error(std::string("no ") + field + " in /proc/self/status");
}
inline std::size_t PeakRss() { return StatusBytes("VmHWM"); }
inline std::size_t CurrentRss() { return StatusBytes("VmRSS"); }
// From now on the peak counts from the resident size of this moment.
inline void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// `inflated` bytes of `fill` as gzip: a few dozen kilobytes that grow a thousandfold when read.
inline std::string GzipOf(std::size_t inflated, char fill) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib would not start");
  }
  const std::string piece(1 << 16, fill);
  std::string out;
  char buffer[1 << 14];
  for (std::size_t done = 0; done < inflated || stream.avail_in > 0;) {
    const bool last = done + piece.size() >= inflated;
    const std::size_t take = last ? inflated - done : piece.size();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uInt>(take);
    done += take;
    int status = Z_OK;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
    if (last) break;
  }
  deflateEnd(&stream);
  return out;
}

}  // namespace app::ui
