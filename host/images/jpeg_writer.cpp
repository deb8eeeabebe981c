// Baseline JPEG of gray pages with libjpeg-turbo. The page's dpi goes into the JFIF header, so a
// reader prints the scan at the size it had on the glass. JPEG holds no 1-bit images worth having:
// line art is refused before a scan starts, and here as well.
// clang-format off
#include <cstddef>  // jpeglib.h uses size_t and FILE without including their headers
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>  // ERREXIT, for the destination below
// clang-format on
// libjpeg's TRUE and FALSE macros would hide the platform's constants of the same names.
#undef TRUE
#undef FALSE

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/images/image_writer_backends.h"
#include "host/images/page_writers.h"

namespace host {
namespace {

struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  std::string message;
  std::string systemReason;  // why the destination failed, which libjpeg's own message leaves out
};

void OnJpegError(j_common_ptr info) {
  auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  trap->message = text;
  std::longjmp(trap->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// One compression; the destination (a stdio stream or memory) is set by the caller. libjpeg reports
// errors by jumping, so every call into it goes through Call, which turns a jump into an exception.
class JpegCompressor {
 public:
  JpegCompressor() {
    info_.err = jpeg_std_error(&trap_.manager);
    trap_.manager.error_exit = OnJpegError;
    trap_.manager.emit_message = OnJpegMessage;
    jpeg_create_compress(&info_);
  }
  ~JpegCompressor() { jpeg_destroy_compress(&info_); }
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;

  jpeg_compress_struct* Info() { return &info_; }
  ErrorTrap& Trap() { return trap_; }

  template <class F>
  void Call(F&& step) {
    if (setjmp(trap_.jump)) {
      if (!trap_.systemReason.empty()) throw std::runtime_error(trap_.systemReason);
      throw std::runtime_error(trap_.message.empty() ? "JPEG error" : trap_.message);
    }
    step();
  }

  void Start(const ImageLayout& layout, int quality) {
    if (layout.bitsPerPixel != 8) throw std::runtime_error("JPEG stores gray images only, not 1-bit line art");
    Call([&] {
      info_.image_width = static_cast<JDIMENSION>(layout.width);
      info_.image_height = static_cast<JDIMENSION>(layout.height);
      info_.input_components = 1;
      info_.in_color_space = JCS_GRAYSCALE;
      jpeg_set_defaults(&info_);
      jpeg_set_quality(&info_, std::clamp(quality, 1, 100), 1);
      if (layout.dpi > 0) {
        info_.write_JFIF_header = 1;
        info_.density_unit = 1;  // dots per inch
        const auto dpi = static_cast<UINT16>(std::clamp<long>(std::lround(layout.dpi), 1, 65535));
        info_.X_density = dpi;
        info_.Y_density = dpi;
      }
      jpeg_start_compress(&info_, 1);
    });
  }

  void Row(const BYTE* row) {
    Call([&] {
      JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
      jpeg_write_scanlines(&info_, rows, 1);
    });
  }

  void Finish() {
    Call([&] { jpeg_finish_compress(&info_); });
  }

 private:
  jpeg_compress_struct info_{};
  ErrorTrap trap_{};
};

// Sends the compressed bytes to a stdio stream like libjpeg's own destination, but keeps the
// system's reason when a write fails ("No space left on device"), which libjpeg's message drops.
struct StreamDestination {
  jpeg_destination_mgr manager{};
  std::FILE* stream = nullptr;
  ErrorTrap* trap = nullptr;
  JOCTET buffer[1 << 16];
};

StreamDestination* DestinationOf(j_compress_ptr info) { return reinterpret_cast<StreamDestination*>(info->dest); }

void StartDestination(j_compress_ptr info) {
  StreamDestination* destination = DestinationOf(info);
  destination->manager.next_output_byte = destination->buffer;
  destination->manager.free_in_buffer = sizeof destination->buffer;
}

void SendBytes(j_compress_ptr info, std::size_t size) {
  StreamDestination* destination = DestinationOf(info);
  if (size > 0 && std::fwrite(destination->buffer, 1, size, destination->stream) != size) {
    destination->trap->systemReason = std::strerror(errno);
    ERREXIT(info, JERR_FILE_WRITE);
  }
}

boolean EmptyDestination(j_compress_ptr info) {
  SendBytes(info, sizeof DestinationOf(info)->buffer);
  StartDestination(info);
  return 1;
}

void TerminateDestination(j_compress_ptr info) {
  StreamDestination* destination = DestinationOf(info);
  SendBytes(info, sizeof destination->buffer - destination->manager.free_in_buffer);
}

class JpegWriter final : public ImageWriter {
 public:
  JpegWriter(const OutputTarget& target, const ImageLayout& layout, int quality) : file_(target), rows_(layout) {
    destination_.stream = file_.Stream();
    destination_.trap = &jpeg_.Trap();
    destination_.manager.init_destination = StartDestination;
    destination_.manager.empty_output_buffer = EmptyDestination;
    destination_.manager.term_destination = TerminateDestination;
    jpeg_.Info()->dest = &destination_.manager;
    Guard([&] { jpeg_.Start(layout, quality); });
  }

  void WriteRow(const BYTE* row) override {
    rows_.Take();
    Guard([&] { jpeg_.Row(row); });
  }

  void Commit() override {
    const std::vector<BYTE> white = rows_.WhiteRow();
    while (rows_.Remaining() > 0) WriteRow(white.data());
    Guard([&] { jpeg_.Finish(); });
    file_.Commit();
  }

 private:
  template <class F>
  void Guard(F&& step) {
    try {
      step();
    } catch (const std::runtime_error& error) {
      file_.Abandon();
      throw WriteError(file_.Name(), error.what());
    }
  }

  AtomicFile file_;
  RowCounter rows_;
  JpegCompressor jpeg_;
  StreamDestination destination_;
};

}  // namespace

std::unique_ptr<ImageWriter> OpenJpegWriter(const OutputTarget& target, const ImageLayout& layout, int quality) {
  if (layout.bitsPerPixel != 8) throw std::runtime_error("JPEG stores gray images only, not 1-bit line art");
  return std::make_unique<JpegWriter>(target, layout, quality);
}

std::vector<BYTE> EncodeJpeg(const PageImage& page, int quality) {
  JpegCompressor jpeg;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  struct FreeBuffer {
    unsigned char*& buffer;
    ~FreeBuffer() { std::free(buffer); }
  } freeBuffer{buffer};
  jpeg.Call([&] { jpeg_mem_dest(jpeg.Info(), &buffer, &size); });
  jpeg.Start(page.layout, quality);
  for (std::int32_t y = 0; y < page.layout.height; ++y) jpeg.Row(page.Row(y));
  jpeg.Finish();
  return std::vector<BYTE>(buffer, buffer + size);
}

}  // namespace host
