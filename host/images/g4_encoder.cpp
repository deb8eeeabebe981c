// CCITT group 4 through libtiff, which has the well-tried coder: the page is written as a one-strip
// TIFF into memory and the strip's bytes are taken out, the stream a PDF image carries as it is.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "host/images/page_writers.h"

namespace host {
namespace {

// The output file as libtiff sees it through the callbacks below: a growing buffer and the current
// offset. EncodeG4 keeps it on its stack and passes its address as the handle.
struct MemoryFile {
  std::vector<BYTE> bytes;
  toff_t position = 0;
};

tsize_t ReadNothing(thandle_t, tdata_t, tsize_t) { return 0; }

tsize_t WriteMemory(thandle_t handle, tdata_t data, tsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  const std::size_t end = std::size_t(file->position) + std::size_t(size);
  // Grows only when the write passes the end, so a write after a seek back overwrites in place: 4
  // bytes at position 4 of a 100-byte file leave it at 100.
  if (file->bytes.size() < end) file->bytes.resize(end);
  std::memcpy(file->bytes.data() + file->position, data, std::size_t(size));
  file->position = end;
  return size;
}

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  // SEEK_SET matches neither test and takes the offset as given. The buffer isn't resized here; a
  // later write beyond its end fills the gap with zeros.
  if (whence == SEEK_CUR) offset += file->position;
  if (whence == SEEK_END) offset += file->bytes.size();
  file->position = offset;
  return offset;
}

// Nothing to release: the buffer belongs to EncodeG4 and outlives the handle.
int CloseMemory(thandle_t) { return 0; }
toff_t SizeOfMemory(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// Returning 0 tells libtiff that the file can't be memory-mapped.
int MapNothing(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapNothing(thandle_t, tdata_t, toff_t) {}

}  // namespace

std::vector<BYTE> EncodeG4(const PageImage& page) {
  const ImageLayout& layout = page.layout;
  if (layout.bitsPerPixel != 1) throw std::runtime_error("group 4 codes 1-bit pages only");
  MemoryFile file;
  TIFF* tiff = TIFFClientOpen("page", "w", &file, ReadNothing, WriteMemory, SeekMemory, CloseMemory, SizeOfMemory,
                              MapNothing, UnmapNothing);
  if (tiff == nullptr) throw std::runtime_error("cannot start the group 4 coder");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(layout.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(layout.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(1));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  // One strip spans the whole page, so strip 0 alone holds the complete stream.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(layout.height));
  // The coder's 1 is black; the scanner's 0 is.
  std::vector<BYTE> inverted(page.rows.size());
  // White bytes 0xFF become 0x00, and white padding bits at a row's end turn with them.
  std::transform(page.rows.begin(), page.rows.end(), inverted.begin(), [](BYTE b) { return BYTE(~b); });
  const bool written = TIFFWriteEncodedStrip(tiff, 0, inverted.data(), static_cast<tmsize_t>(inverted.size())) >= 0;
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  // The && chain stops at the first failure, so the arrays are read only after both lookups
  // succeeded. The last test keeps the copy below within the buffer.
  const bool found = written && TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) == 1 &&
                     TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1 && offsets != nullptr &&
                     counts != nullptr && offsets[0] + counts[0] <= file.bytes.size();
  std::vector<BYTE> stream;
  // Copied before TIFFClose, because offsets and counts point into memory the handle owns.
  if (found) stream.assign(file.bytes.begin() + offsets[0], file.bytes.begin() + offsets[0] + counts[0]);
  // Closed before the throw, so a failed page doesn't leak the handle.
  TIFFClose(tiff);
  if (!found) throw std::runtime_error("the group 4 coder failed");
  return stream;
}

}  // namespace host
