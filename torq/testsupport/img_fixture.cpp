#include "torq/testsupport/img_fixture.h"

#include "torq/core/byte_reader.h"
#include "torq/core/file_io.h"

namespace torq::testsupport {

namespace {

void append_padded(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& data) {
  out.insert(out.end(), data.begin(), data.end());
  out.resize(out.size() + (sectors_for(data.size()) * kSector - data.size()), 0);
}

}  // namespace

void write_img_v1(const fs::path& img_path, const std::vector<ImgEntryDesc>& entries) {
  ByteWriter dir;
  std::vector<std::uint8_t> img;
  for (const auto& e : entries) {
    dir.u32(static_cast<std::uint32_t>(img.size() / kSector));
    dir.u32(sectors_for(e.data.size()));
    dir.fixed_string(e.name, 24);
    append_padded(img, e.data);
  }
  fs::path dir_path = img_path;
  dir_path.replace_extension(".dir");
  write_file_atomic(img_path, img);
  write_file_atomic(dir_path, dir.bytes());
}

void write_img_v2(const fs::path& img_path, const std::vector<ImgEntryDesc>& entries) {
  const std::size_t header = 8 + 32 * entries.size();
  std::uint32_t next_sector = sectors_for(header);
  ByteWriter out;
  out.raw(std::string_view("VER2"));
  out.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    const std::uint32_t sectors = sectors_for(e.data.size());
    out.u32(next_sector);
    out.u16(static_cast<std::uint16_t>(sectors));
    out.u16(0);
    out.fixed_string(e.name, 24);
    next_sector += sectors;
  }
  std::vector<std::uint8_t> bytes = out.take();
  bytes.resize(sectors_for(header) * kSector, 0);
  for (const auto& e : entries) append_padded(bytes, e.data);
  write_file_atomic(img_path, bytes);
}

}  // namespace torq::testsupport
