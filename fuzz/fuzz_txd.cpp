// Fuzz target of the TXD dictionary reader: any input decodes (perhaps with
// "TXD corrupt.") without reading outside the buffer. Uploaded data is
// copied so that every span handed over is read in full.
#include <cstddef>
#include <cstdint>
#include <span>

#include "torq/formats/txd_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool compressed = size % 2 == 0;
  torq::TextureDictionary txd(
      std::span<const std::uint8_t>(data, size), "fuzz.txd", [](std::string_view) {}, compressed);
  torq::RecordingUploader uploader(compressed, true);
  (void)torq::upload_textures(txd, uploader);
  for (const auto& t : txd.textures) (void)txd.findtexture(t.name);
  return 0;
}
