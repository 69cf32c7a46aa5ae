/*
 * Builds IMG archives in memory, one entry at a time. Each entry's data is padded with zeros to
 * whole sectors, so the next entry always starts on a sector boundary. Version 1 puts the records
 * in a separate .dir file beside the data. Version 2 puts the magic, the count and the records at
 * the front and starts the data after that header, rounded up to a sector. Both writers save their
 * output through write_file_atomic.
 */
#include "torq/testsupport/img_fixture.h"

#include "torq/archive/img_format.h"
#include "basics/byte_reader.h"
#include "torq/core/file_io.h"

namespace torq::testsupport {

namespace {

using img::Layout;

// The zero padding ends `out` on a sector boundary, so sector offsets later taken from out.size()
// stay whole numbers.
void append_padded(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& data) {
  out.insert(out.end(), data.begin(), data.end());
  out.resize(out.size() + (img::round_up_to_sector(data.size()) - data.size()), 0);
}

std::uint32_t sectors_of(const std::vector<std::uint8_t>& data) {
  return static_cast<std::uint32_t>(img::sectors_for(data.size()));
}

}  // namespace

void write_img_v1(const fs::path& img_path, const std::vector<ImgEntryDesc>& entries) {
  basics::ByteWriter dir;
  std::vector<std::uint8_t> img;
  for (const auto& e : entries) {
    // The offset in sectors is the data length so far divided by the sector size. The division is
    // exact because every earlier entry was padded.
    const auto offset = static_cast<std::uint32_t>(img.size() / img::kSectorSize);
    dir.raw(img::make_record(Layout::v1, offset, sectors_of(e.data), e.name));
    append_padded(img, e.data);
  }
  fs::path dir_path = img_path;
  dir_path.replace_extension(".dir");
  // The directory path shares the stem, for example models/gta3.img gives models/gta3.dir.
  write_file_atomic(img_path, img);
  write_file_atomic(dir_path, dir.bytes());
}

void write_img_v2(const fs::path& img_path, const std::vector<ImgEntryDesc>& entries) {
  // The header is the fixed v2 header plus one record per entry. The first data sector is this
  // size rounded up to sectors.
  const std::uint64_t header = img::kV2HeaderSize + img::kRecordSize * entries.size();
  auto next_sector = static_cast<std::uint32_t>(img::sectors_for(header));
  basics::ByteWriter out;
  out.raw(img::kV2Magic);
  out.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    out.raw(img::make_record(Layout::v2, next_sector, sectors_of(e.data), e.name));
    // Records take consecutive sectors in entry order, the same order in which append_padded lays
    // out the data below.
    next_sector += sectors_of(e.data);
  }
  std::vector<std::uint8_t> bytes = out.take();
  // Zero-fills the header to the sector where next_sector started counting. The first entry's data
  // must begin exactly there.
  bytes.resize(img::round_up_to_sector(header), 0);
  for (const auto& e : entries) append_padded(bytes, e.data);
  write_file_atomic(img_path, bytes);
}

}  // namespace torq::testsupport
