/*
 * Puts an image into a PNG file row by row. Each row is counted, then encoded, and the encoder's
 * sink writes the bytes to the stream of an AtomicFile. Commit fills rows that never came with
 * white, ends the PNG and only then commits the file. A runtime_error from the encoder abandons
 * the file and becomes a WriteError under its name.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/images/image_writer_backends.h"
#include "host/images/png_encoder.h"

namespace host {
namespace {

class PngWriter final : public ImageWriter {
 public:
  PngWriter(const OutputTarget& target, const ImageLayout& layout, const PngEncoding& encoding)
      : file_(target), rows_(layout) {
    std::FILE* stream = file_.Stream();
    // Through the file's stream, so that a failed write reports the system's reason.
    Guarded([&] {
      encoder_.emplace(layout, encoding, [stream](const BYTE* data, std::size_t size) {
        return std::fwrite(data, 1, size, stream) == size ? std::string() : std::string(std::strerror(errno));
      });
    });
  }

  void WriteRow(const BYTE* row) override {
    // Counted before encoding, so a row beyond the height throws without reaching libpng.
    rows_.Take();
    Guarded([&] { encoder_->WriteRow(row); });
  }

  void Commit() override {
    const std::vector<BYTE> white = rows_.WhiteRow();
    while (rows_.Remaining() > 0) WriteRow(white.data());
    Guarded([&] { encoder_->Finish(); });
    file_.Commit();
  }

 private:
  template <class Step>
  void Guarded(Step step) {
    try {
      step();
    } catch (const std::runtime_error& failure) {
      file_.Abandon();
      throw WriteError(file_.Name(), failure.what());
    }
  }

  // Members are destroyed in reverse order, so the encoder, whose sink holds this file's stream,
  // goes first.
  AtomicFile file_;
  RowCounter rows_;
  std::optional<PngEncoder> encoder_;
};

}  // namespace

std::unique_ptr<ImageWriter> OpenPngWriter(const OutputTarget& target, const ImageLayout& layout,
                                           const PngEncoding& encoding) {
  return std::make_unique<PngWriter>(target, layout, encoding);
}

}  // namespace host
