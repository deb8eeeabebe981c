// PBM's 1 is black, the opposite of the scanner's 1-bit samples, so bilevel rows are inverted;
// PGM's 0 is black like the scanner's gray, so gray rows go out as they come.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/images/image_writer_backends.h"

namespace host {
namespace {

class PnmWriter final : public ImageWriter {
 public:
  PnmWriter(const OutputTarget& target, const ImageLayout& layout)
      : file_(target), layout_(layout), rows_(layout), row_(PackedRowBytes(layout)) {
    const char* magic = layout.bitsPerPixel == 1 ? "P4" : "P5";
    std::string header = std::string(magic) + "\n";
    if (layout.dpi > 0) header += "# " + std::to_string(static_cast<long>(layout.dpi + 0.5)) + " dpi\n";
    header += std::to_string(layout.width) + " " + std::to_string(layout.height) + "\n";
    if (layout.bitsPerPixel == 8) header += "255\n";
    Put(header.data(), header.size());
  }

  void WriteRow(const BYTE* row) override {
    rows_.Take();
    if (layout_.bitsPerPixel == 1) {
      for (std::size_t i = 0; i < row_.size(); ++i) row_[i] = static_cast<BYTE>(~row[i]);
      // Bits past the last pixel are padding; PBM readers ignore them, but keep them 0.
      const int spare = static_cast<int>(row_.size() * 8 - static_cast<std::size_t>(layout_.width));
      if (spare > 0) row_.back() = static_cast<BYTE>(row_.back() & (0xFF << spare));
      Put(row_.data(), row_.size());
    } else {
      Put(row, row_.size());
    }
  }

  void Commit() override {
    const std::vector<BYTE> white = rows_.WhiteRow();
    while (rows_.Remaining() > 0) WriteRow(white.data());
    file_.Commit();
  }

 private:
  void Put(const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_.Stream()) != size) {
      const std::string reason = std::strerror(errno);
      file_.Abandon();
      throw WriteError(file_.Name(), reason);
    }
  }

  AtomicFile file_;
  ImageLayout layout_;
  RowCounter rows_;
  std::vector<BYTE> row_;
};

}  // namespace

std::unique_ptr<ImageWriter> OpenPnmWriter(const OutputTarget& target, const ImageLayout& layout) {
  return std::make_unique<PnmWriter>(target, layout);
}

}  // namespace host
