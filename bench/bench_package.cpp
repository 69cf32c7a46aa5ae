// Package compression: compressstream on a 4 MiB record stream against
// plain zlib level 9 (compress2) on the same bytes; reading it back.
// The "ratio" counter is compressed size / uncompressed size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <random>

#include "torq/packages/compression.h"
#include "torq/packages/package.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A vehicle package of about 4 MiB: text lines, a model made of float
// vertex data, and a texture dictionary of noisy block-compressed-like
// data, the two kinds of bytes that dominate real packages.
const Bytes& record_stream() {
  static const Bytes stream = [] {
    torq::Package p;
    p.kind = torq::tags::kCARM;
    p.game = torq::tags::kGTVC;
    p.add_text(torq::tags::kIDEL, "400, landstal, landstal, car, LANDSTAL, LANDSTK, null, normal, 10, 0, 0");
    p.add_text(torq::tags::kCFGL, "LANDSTAL 1700.0 5.0 2.5 0.0 0.0 -0.35 85 0.75 0.85 0.5 5 165.0");
    p.add_text(torq::tags::kCOLR, "landstal, 4,1, 123,1, 113,1, 101,1, 75,1");
    p.add_text(torq::tags::kTEXT, "Benchmark package\r\nsecond line\r\n");
    std::mt19937 rng(42);
    Bytes model;
    for (int i = 0; model.size() < (std::size_t{5} << 19); ++i) {
      const float v[3] = {std::sin(i * 0.01f) * 2.5f, std::cos(i * 0.013f) * 1.2f, i * 0.0001f};
      const auto* b = reinterpret_cast<const std::uint8_t*>(v);
      model.insert(model.end(), b, b + sizeof v);
    }
    p.add(torq::tags::kMODL, std::move(model));
    // The texture fills the stream up to exactly 4 MiB.
    const std::size_t so_far = torq::write_records(p).size();
    const std::size_t texture_size = (std::size_t{4} << 20) - so_far - 8;
    Bytes texture;
    while (texture.size() < texture_size) {
      // 8-byte blocks: two similar colours and 2-bit indices.
      const std::uint16_t c0 = static_cast<std::uint16_t>(0x7BEF + rng() % 64);
      texture.push_back(static_cast<std::uint8_t>(c0));
      texture.push_back(static_cast<std::uint8_t>(c0 >> 8));
      texture.push_back(static_cast<std::uint8_t>(c0 - 3));
      texture.push_back(static_cast<std::uint8_t>((c0 - 3) >> 8));
      for (int k = 0; k < 4; ++k) texture.push_back(static_cast<std::uint8_t>(rng() & (k % 2 ? 0xFF : 0x55)));
    }
    texture.resize(texture_size);
    p.add(torq::tags::kTEXD, std::move(texture));
    return torq::write_records(p);
  }();
  return stream;
}

void BM_CompressStream(benchmark::State& state) {
  const Bytes& input = record_stream();
  std::size_t packed = 0;
  for (auto _ : state) {
    Bytes stream = input;
    torq::compressstream(stream);
    packed = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(input.size());
  state.counters["bytes_out"] = static_cast<double>(packed);
}
BENCHMARK(BM_CompressStream)->Unit(benchmark::kMillisecond);

void BM_Zlib_Compress2_Level9(benchmark::State& state) {
  const Bytes& input = record_stream();
  std::size_t packed = 0;
  for (auto _ : state) {
    uLongf len = compressBound(input.size());
    Bytes out(len);
    compress2(out.data(), &len, input.data(), input.size(), 9);
    packed = len;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(input.size());
  state.counters["bytes_out"] = static_cast<double>(packed);
}
BENCHMARK(BM_Zlib_Compress2_Level9)->Unit(benchmark::kMillisecond);

void BM_DecompressStream(benchmark::State& state) {
  Bytes packed = record_stream();
  torq::compressstream(packed);
  for (auto _ : state) {
    Bytes stream = packed;
    torq::decompressstream(stream);
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record_stream().size()));
}
BENCHMARK(BM_DecompressStream)->Unit(benchmark::kMillisecond);

// Reading with a stored length of 0: the buffer grows by the compressed
// size at a time instead of being sized once.
void BM_DecompressStream_NoStoredLength(benchmark::State& state) {
  Bytes packed = record_stream();
  torq::compressstream(packed);
  packed[0] = packed[1] = packed[2] = packed[3] = 0;
  for (auto _ : state) {
    Bytes stream = packed;
    torq::decompressstream(stream);
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record_stream().size()));
}
BENCHMARK(BM_DecompressStream_NoStoredLength)->Unit(benchmark::kMillisecond);

// Decompression and the record reader together, as an installer reads.
void BM_ParsePackage(benchmark::State& state) {
  Bytes packed = record_stream();
  torq::compressstream(packed);
  for (auto _ : state) {
    const torq::Package package = torq::parse_package(packed);
    benchmark::DoNotOptimize(package.records.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record_stream().size()));
}
BENCHMARK(BM_ParsePackage)->Unit(benchmark::kMillisecond);

}  // namespace
