// Package reader: the zlib envelope and the record stream, on arbitrary
// bytes. The input is tried both as a package file and as an already
// inflated record stream (compressed inputs rarely survive mutation).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "torq/packages/compression.h"
#include "torq/packages/package.h"

namespace {

void check_round_trip(const torq::Package& package) {
  std::vector<std::uint8_t> stream;
  try {
    stream = torq::write_records(package);
  } catch (const torq::PackageError&) {
    return;  // over-long text: the writer refuses it
  }
  const torq::Package again = torq::parse_records(stream);
  if (again.kind != package.kind || again.game != package.game || again.records.size() != package.records.size())
    std::abort();
  for (std::size_t i = 0; i < package.records.size(); ++i)
    if (again.records[i].tag != package.records[i].tag || again.records[i].bytes != package.records[i].bytes)
      std::abort();
}

void try_stream(std::span<const std::uint8_t> stream) {
  try {
    const torq::Package package = torq::parse_records(stream);
    for (const auto& record : package.records) (void)record.text();
    check_round_trip(package);
  } catch (const torq::PackageError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  try_stream(input);
  try {
    // A small output limit keeps every run fast; the limit logic is the
    // same whatever its value.
    const auto inflated = torq::decompress_bytes(input, std::size_t{1} << 20);
    try_stream(inflated);
    // What we inflate we must be able to compress and read back.
    auto again = inflated;
    torq::compressstream(again);
    torq::decompressstream(again);
    if (again != inflated) std::abort();
  } catch (const torq::ZlibError&) {
  }
  return 0;
}
