// The package envelope: exact deflate settings, reading of streams made
// with other settings, buffer sizing from the stored length, and refusal of
// damaged, truncated and oversized data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "torq/core/file_io.h"
#include "torq/packages/compression.h"
#include "torq/testsupport/package_fixture.h"

namespace torq {
namespace {

using testsupport::Bytes;

// The seeded generator gives the same, barely compressible bytes on every run.
Bytes random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Text-like data: compresses well but not trivially.
Bytes text_like(std::size_t n) {
  static const char* words[] = {"landstal", "400", "0.5", "car", "# comment", "\r\n", "  "};
  Bytes out;
  std::mt19937 rng(7);
  while (out.size() < n) {
    const char* w = words[rng() % 7];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  // The fixed seed keeps the word sequence the same each run. The resize cuts the last word so the
  // result is exactly n bytes.
  out.resize(n);
  return out;
}

// A zlib stream made by stock zlib with the given settings.
Bytes zlib_with(const Bytes& data, int level, int window, int mem, int strategy) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, window, mem, strategy), Z_OK);
  // deflateBound leaves room for one Z_FINISH call to end the stream, which the Z_STREAM_END check
  // confirms.
  Bytes out(deflateBound(&zs, data.size()));
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::uint32_t stored_length(const Bytes& envelope) {
  // The first four bytes of the envelope are the uncompressed length, little-endian.
  return static_cast<std::uint32_t>(envelope[0] | envelope[1] << 8 | envelope[2] << 16 | envelope[3] << 24);
}

TEST(Compression, WritesLengthPrefixAndTheSameStreamAsZlibLevel9) {
  // Empty input, a short string, text, random bytes and 1 MiB of zeros cover stored,
  // well-compressed and incompressible output in the exact-match check.
  const Bytes inputs[] = {Bytes{}, testsupport::to_bytes("CARMGTVC"), text_like(300000), random_bytes(70000, 1),
                          Bytes(1 << 20, 0)};
  for (const auto& input : inputs) {
    Bytes stream = input;
    compressstream(stream);
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stored_length(stream), input.size());
    // 0x78 0xDA is the zlib header for a 32 KiB window at maximum compression.
    EXPECT_EQ(stream[4], 0x78);
    EXPECT_EQ(stream[5], 0xDA);
    // Level 9, 15-bit window, memory level 8 and the default strategy are
    // exactly zlib's compress2 at level 9; nothing follows the stream.
    uLongf bound = compressBound(input.size());
    Bytes reference(bound);
    ASSERT_EQ(compress2(reference.data(), &bound, input.data(), input.size(), 9), Z_OK);
    reference.resize(bound);
    // Everything after the 4-byte prefix must equal compress2's output byte for byte.
    EXPECT_EQ(Bytes(stream.begin() + 4, stream.end()), reference) << input.size();

    decompressstream(stream);
    EXPECT_EQ(stream, input);
  }
}

TEST(Compression, ReadsStreamsMadeWithOtherSettingsAndAnyStoredLength) {
  const Bytes data = text_like(200000);
  struct Settings {
    int level, window, mem, strategy;
  };
  // Levels from 0 to 9, windows down to 9 bits, memory levels from 1 to 9 and every strategy, plus
  // one stream from zlib_stored.
  const Settings settings[] = {{0, 15, 8, Z_DEFAULT_STRATEGY},
                               {1, 15, 8, Z_DEFAULT_STRATEGY},
                               {6, 9, 1, Z_FILTERED},
                               {9, 12, 9, Z_HUFFMAN_ONLY},
                               {9, 15, 8, Z_RLE},
                               {5, 10, 3, Z_FIXED}};
  std::vector<Bytes> streams;
  for (const auto& s : settings) streams.push_back(zlib_with(data, s.level, s.window, s.mem, s.strategy));
  streams.push_back(testsupport::zlib_stored(data, 1000));

  // The stored length only sizes the first buffer: 0, far too small, exact
  // and absurdly large all give the same bytes.
  const std::uint32_t lengths[] = {
      0, 1, 255, static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(data.size()) + 12345, 0xFFFFFFFFu};
  for (std::size_t i = 0; i < streams.size(); ++i) {
    for (std::uint32_t length : lengths) {
      // Each stream is wrapped with every stored length in turn.
      Bytes stream = testsupport::package_envelope(length, streams[i]);
      decompressstream(stream);
      EXPECT_EQ(stream, data) << "stream " << i << " stored length " << length;
    }
  }
}

TEST(Compression, IgnoresBytesAfterTheEndOfTheZlibStream) {
  const Bytes data = testsupport::to_bytes("CARMGTA3");
  Bytes stream = data;
  compressstream(stream);
  // Four bytes after the checksum must be ignored, not reported as an error.
  stream.insert(stream.end(), {1, 2, 3, 4});
  decompressstream(stream);
  EXPECT_EQ(stream, data);
}

// One damaged input, the zlib return code it must raise, zlib's text for that code as what(), and
// a piece that detail() must contain.
struct FailureCase {
  const char* name;
  Bytes stored;
  int code;
  const char* message;  // zlib's own text
  const char* detail;   // part of the explanation
};

TEST(Compression, FailuresCarryZlibsMessageAndLeaveTheStreamAlone) {
  const Bytes data = text_like(50000);
  Bytes good = data;
  compressstream(good);

  // Cutting 40 bytes removes the end of the stream, checksum included. only_header keeps just the
  // 4-byte length and the 2-byte zlib header.
  Bytes truncated(good.begin(), good.end() - 40);
  Bytes only_header(good.begin(), good.begin() + 6);
  Bytes bad_checksum = good;
  // The last byte belongs to the Adler-32 trailer, so inflation runs through and the check fails.
  bad_checksum.back() ^= 0xFF;
  Bytes bad_body = good;
  // 40 bytes flipped inside the compressed body. The expected detail is empty, which find always
  // locates, so any explanation passes.
  for (std::size_t i = 100; i < 140; ++i) bad_body[i] ^= 0x5A;

  // A stream that asks for a preset dictionary.
  Bytes with_dict;
  {
    z_stream zs{};
    deflateInit(&zs, 9);
    const char dict[] = "landstal";
    // Setting a dictionary marks the header so that inflate stops with Z_NEED_DICT.
    deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dict), sizeof dict - 1);
    with_dict.resize(deflateBound(&zs, data.size()));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = with_dict.data();
    zs.avail_out = static_cast<uInt>(with_dict.size());
    deflate(&zs, Z_FINISH);
    with_dict.resize(zs.total_out);
    deflateEnd(&zs);
  }

  const FailureCase cases[] = {
      {"not zlib", testsupport::to_bytes(std::string_view("\x10\0\0\0PK\3\4 this is a zip", 22)), Z_DATA_ERROR,
       "data error", "incorrect header check"},
      {"empty file", Bytes{}, Z_BUF_ERROR, "buffer error", "shorter than the 4-byte length"},
      {"three bytes", Bytes{1, 2, 3}, Z_BUF_ERROR, "buffer error", "shorter than the 4-byte"},
      {"length only", Bytes{8, 0, 0, 0}, Z_BUF_ERROR, "buffer error", "ends before the end"},
      {"truncated", truncated, Z_BUF_ERROR, "buffer error", "ends before the end"},
      {"header only", only_header, Z_BUF_ERROR, "buffer error", "ends before the end"},
      {"bad checksum", bad_checksum, Z_DATA_ERROR, "data error", "incorrect data check"},
      {"damaged body", bad_body, Z_DATA_ERROR, "data error", ""},
      {"preset dictionary", testsupport::package_envelope(50000, with_dict), Z_NEED_DICT, "need dictionary",
       "preset dictionary"},
  };
  for (const auto& c : cases) {
    Bytes stream = c.stored;
    try {
      decompressstream(stream);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ZlibError& e) {
      EXPECT_EQ(e.code(), c.code) << c.name;
      EXPECT_STREQ(e.what(), c.message) << c.name;
      EXPECT_NE(e.detail().find(c.detail), std::string::npos) << c.name << ": " << e.detail();
      EXPECT_NE(e.full_message().find(c.message), std::string::npos);
    }
    // Each failure must leave the caller's buffer as it was.
    EXPECT_EQ(stream, c.stored) << c.name << ": the stream changed on failure";
  }
}

TEST(Compression, OutputLimitRefusesBombsButAcceptsExactlyTheLimit) {
  const Bytes zeros(1 << 20, 0);
  Bytes packed = zeros;
  compressstream(packed);
  // 1 MiB of zeros packs below 2000 bytes, so a small input can expand many hundred times.
  EXPECT_LT(packed.size(), 2000u);

  Bytes exact = packed;
  // A limit equal to the output size must still succeed.
  decompressstream(exact, zeros.size());
  EXPECT_EQ(exact.size(), zeros.size());

  // Whatever the stored length claims, the output stops at the limit.
  for (std::uint32_t claimed : {0u, 100u, 1u << 20, 0xFFFFFFFFu}) {
    Bytes stream = packed;
    stream[0] = static_cast<std::uint8_t>(claimed);
    stream[1] = static_cast<std::uint8_t>(claimed >> 8);
    stream[2] = static_cast<std::uint8_t>(claimed >> 16);
    stream[3] = static_cast<std::uint8_t>(claimed >> 24);
    try {
      decompressstream(stream, zeros.size() - 1);
      ADD_FAILURE() << "no error for claimed length " << claimed;
    } catch (const ZlibError& e) {
      EXPECT_EQ(e.code(), kInflateLimitCode);
      EXPECT_NE(std::string(e.what()).find("package too large"), std::string::npos);
    }
  }
}

TEST(Compression, DefaultLimitRefusesAStreamOfMoreThan256MiB) {
  // 257 MiB of zeros, deflated piecewise so the input never sits in memory.
  Bytes bomb;
  {
    z_stream zs{};
    ASSERT_EQ(deflateInit2(&zs, 1, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
    const Bytes chunk(1 << 20, 0);
    Bytes out(1 << 16);
    // 257 chunks of 1 MiB; only the last call passes Z_FINISH.
    for (int i = 0; i < 257; ++i) {
      zs.next_in = const_cast<Bytef*>(chunk.data());
      zs.avail_in = static_cast<uInt>(chunk.size());
      const int flush = i == 256 ? Z_FINISH : Z_NO_FLUSH;
      int rc;
      // Output is drained while deflate fills the 64 KiB buffer. On the final chunk it continues
      // until deflate reports Z_STREAM_END.
      do {
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        rc = deflate(&zs, flush);
        bomb.insert(bomb.end(), out.begin(), out.end() - zs.avail_out);
      } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    deflateEnd(&zs);
  }
  // A stored length of 100 is far below the real size, so only the default limit of 268435456
  // bytes stops the inflate.
  Bytes stream = testsupport::package_envelope(100, bomb);
  try {
    decompressstream(stream);
    FAIL() << "a 257 MiB stream was inflated";
  } catch (const ZlibError& e) {
    EXPECT_EQ(e.code(), kInflateLimitCode);
    EXPECT_EQ(std::string(e.what()), "package too large: more than 268435456 bytes after decompression");
  }
}

TEST(Compression, StockZlibOutsideOurCodeInflatesWhatWeWrite) {
  // The check runs under Python's zlib and is skipped when python3 or its zlib module cannot be
  // imported.
  if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 with zlib is not available";
  TempDir dir;
  const Bytes data = text_like(123457);
  Bytes stream = data;
  compressstream(stream);
  write_file_atomic(dir.path() / "p.trq", stream);
  write_file_atomic(dir.path() / "plain.bin", data);
  // The script passes only with a level-9 header, a length prefix equal to the plain data's size,
  // identical output, a finished stream and no bytes after it.
  const std::string script =
      "import zlib,sys,struct\n"
      "b=open(sys.argv[1],'rb').read(); want=open(sys.argv[2],'rb').read()\n"
      "d=zlib.decompressobj(); out=d.decompress(b[4:])\n"
      "ok = b[4:6]==b'\\x78\\xda' and struct.unpack('<I',b[:4])[0]==len(want)\n"
      "ok = ok and out==want and d.eof and d.unused_data==b''\n"
      "sys.exit(0 if ok else 1)\n";
  write_file_atomic(dir.path() / "check.py", script);
  // Each path is wrapped in single quotes for the shell.
  const std::string cmd = "python3 '" + (dir.path() / "check.py").string() + "' '" + (dir.path() / "p.trq").string() +
                          "' '" + (dir.path() / "plain.bin").string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace torq
