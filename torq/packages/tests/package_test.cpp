// Records of a package: layout, reading rules (unknown tags, repeats,
// missing records, text up to the first zero) and refusal of damaged
// streams and over-long texts.
#include <gtest/gtest.h>

#include "torq/core/file_io.h"
#include "torq/packages/compression.h"
#include "torq/packages/package.h"
#include "torq/testsupport/package_fixture.h"

namespace torq {
namespace {

using testsupport::Bytes;
using testsupport::RecordStreamBuilder;
using testsupport::to_bytes;

// Each tag is its four ASCII letters read as a little-endian 32-bit value. For example, C, A, R, M
// are bytes 43 41 52 4D, giving 0x4D524143. tag_name turns bytes that are not printable into \xNN.
// So 0x00584101, stored as 01 41 58 00, reads "\x01AX\x00".
TEST(PackageTags, IntegerValuesAndNames) {
  EXPECT_EQ(tags::kCARM, 0x4D524143u);
  EXPECT_EQ(tags::kWMOD, 0x444F4D57u);
  EXPECT_EQ(tags::kGTA3, 0x33415447u);
  EXPECT_EQ(tags::kGTSA, 0x41535447u);
  EXPECT_EQ(tags::kGTVC, 0x43565447u);
  EXPECT_EQ(tags::kIDEL, 0x4C454449u);
  EXPECT_EQ(tags::kCFGL, 0x4C474643u);
  EXPECT_EQ(tags::kCFG2, 0x32474643u);
  EXPECT_EQ(tags::kCOLR, 0x524C4F43u);
  EXPECT_EQ(tags::kCMOD, 0x444F4D43u);
  EXPECT_EQ(tags::kTEXT, 0x54584554u);
  EXPECT_EQ(tags::kMODL, 0x4C444F4Du);
  EXPECT_EQ(tags::kTEXD, 0x44584554u);
  EXPECT_EQ(tags::kCOLL, 0x4C4C4F43u);
  EXPECT_EQ(tag_name(tags::kIDEL), "IDEL");
  EXPECT_EQ(tag_name(0x00584101u), "\\x01AX\\x00");
}

// Every text record but CMOD appears here, plus a large MODL and a TEXD with zero bytes inside. It
// also has two COLL records whose names differ only in case, so repeats can be checked.
Package sample_vehicle_package() {
  Package p;
  p.kind = tags::kCARM;
  p.game = tags::kGTVC;
  p.add_text(tags::kIDEL, "400, landstal, landstal, car, LANDSTAL, LANDSTK, null, normal, 10, 0, 0");
  p.add_text(tags::kCFGL, "LANDSTAL 1700.0 5.0 # comment kept");
  p.add_text(tags::kCFG2, "% LANDSTAL 0.1 0.2");
  p.add_text(tags::kCOLR, "landstal, 4,1, 123,1");
  p.add_text(tags::kTEXT, "A better Landstalker\r\nby me\r\n");
  p.add(tags::kMODL, Bytes(5000, 0xAB));
  p.add(tags::kTEXD, Bytes{0, 1, 2, 0, 3});
  p.add(tags::kCOLL, testsupport::col_record("landstal", 40, 1));
  p.add(tags::kCOLL, testsupport::col_record("LANDSTAL", 60, 2));
  return p;
}

// The stream holds the kind and game tags, then each record as a 4-byte tag, a 4-byte length and
// its bytes, with no terminator after a text. The size is 8 for the two tags, 4+4+2 for IDEL,
// 4+4+0 for TEXT and 4+4+1 for MODL.
TEST(PackageRecords, WriterLayoutIsTagsThenRecordsBackToBack) {
  Package p;
  p.kind = tags::kWMOD;
  p.game = tags::kGTSA;
  p.add_text(tags::kIDEL, "ab");
  p.add_text(tags::kTEXT, "");
  p.add(tags::kMODL, Bytes{9});
  const Bytes expected =
      RecordStreamBuilder("WMOD", "GTSA").text("IDEL", "ab").text("TEXT", "").record("MODL", Bytes{9}).bytes();
  EXPECT_EQ(write_records(p), expected);
  EXPECT_EQ(expected.size(), 8u + 10 + 8 + 9);
}

TEST(PackageRecords, FileRoundTripKeepsEveryRecordInOrder) {
  TempDir dir;
  const Package p = sample_vehicle_package();
  const auto path = dir.path() / "landstal.trq";
  write_package_file(path, p);
  const Bytes file = read_file(path);
  // The zlib stream starts at byte 4, and 0x78 0xDA is the zlib header written at best
  // compression.
  EXPECT_EQ(file[4], 0x78);
  EXPECT_EQ(file[5], 0xDA);

  const Package back = read_package_file(path);
  EXPECT_EQ(back.kind, tags::kCARM);
  EXPECT_EQ(back.game, tags::kGTVC);
  ASSERT_EQ(back.records.size(), p.records.size());
  for (std::size_t i = 0; i < p.records.size(); ++i) {
    EXPECT_EQ(back.records[i].tag, p.records[i].tag) << i;
    EXPECT_EQ(back.records[i].bytes, p.records[i].bytes) << i;
  }
  EXPECT_EQ(back.text(tags::kCFGL), "LANDSTAL 1700.0 5.0 # comment kept");
  // A missing record gives "" from text(), just like the present but empty TEXT below, so only
  // has() tells the two apart.
  EXPECT_FALSE(back.has(tags::kCMOD));
  EXPECT_EQ(back.text(tags::kCMOD), "");
  // Both collision records are there; the later one is what an installer
  // writing them in turn to one file ends up with.
  ASSERT_EQ(back.all(tags::kCOLL).size(), 2u);
  EXPECT_EQ(back.last(tags::kCOLL)->bytes, testsupport::col_record("LANDSTAL", 60, 2));
}

// Records with unknown tags, including one of unprintable bytes, are kept in place rather than
// dropped, which gives 7 records. text() takes the last record of a tag.
TEST(PackageRecords, ReaderSkipsUnknownTagsAndLetsTheLastTextWin) {
  const Bytes stream = RecordStreamBuilder("CARM", "GTA3")
                           .text("IDEL", "90, old, old, car")
                           .record("ZZZZ", Bytes(33, 0xEE))
                           .text("IDEL", "90, new, new, car")
                           .text("TEXT", "")
                           .record("\x01\x02\x03\x04", Bytes{})
                           .text("COLR", std::string("new, 1,1\0garbage", 16))
                           .record("MODL", Bytes{1, 2, 3})
                           .bytes();
  // Read from a package made by hand in stored blocks, not by our writer.
  const Package p = parse_package(testsupport::stored_package(stream));
  EXPECT_EQ(p.kind, tags::kCARM);
  EXPECT_EQ(p.game, tags::kGTA3);
  ASSERT_EQ(p.records.size(), 7u);
  EXPECT_EQ(tag_name(p.records[1].tag), "ZZZZ");
  EXPECT_EQ(p.records[1].bytes.size(), 33u);
  EXPECT_EQ(p.text(tags::kIDEL), "90, new, new, car");
  EXPECT_TRUE(p.has(tags::kTEXT));
  EXPECT_EQ(p.text(tags::kTEXT), "");
  // The COLR record holds 16 bytes, but its text stops at the embedded zero.
  EXPECT_EQ(p.text(tags::kCOLR), "new, 1,1");  // text ends at the first zero
  EXPECT_EQ(p.last(tags::kMODL)->bytes, (Bytes{1, 2, 3}));
}

TEST(PackageRecords, KindAndGameAloneIsAnEmptyPackage) {
  // parse_records takes the bare record stream, with no compression around it.
  const Package p = parse_records(RecordStreamBuilder("WMOD", "GTSA").bytes());
  EXPECT_EQ(p.kind, tags::kWMOD);
  EXPECT_EQ(p.game, tags::kGTSA);
  EXPECT_TRUE(p.records.empty());
}

TEST(PackageRecords, OtherGameTagsAreReadAsTheyAre) {
  // The game tag is not checked against the three known games.
  const Package p = parse_records(RecordStreamBuilder("CARM", "GTLC").text("IDEL", "x y").bytes());
  EXPECT_EQ(tag_name(p.game), "GTLC");
}

// Offsets are counted from the start of the record stream. "inside record tag": 8 for the tags
// plus 4+4+3 for IDEL "a b" gives 19. "length past the end": after the 8-byte record header at
// offset 8, only 12 bytes of "400, landstal" follow. The length is unsigned, so 0xFFFFFFF0 reads
// as 4294967280. An empty stream fails on the kind tag first. Lowercase "carm" is a foreign kind,
// not damage.
TEST(PackageRecords, DamagedOrForeignStreamsAreRefused) {
  const Bytes idel = to_bytes("400, landstal");
  struct Case {
    const char* name;
    Bytes stream;
    PackageError::Kind kind;
    const char* message;
  };
  const Case cases[] = {
      {"empty stream", Bytes{}, PackageError::Kind::Damaged, "damaged package: the data ends inside the kind tag"},
      {"inside kind tag", to_bytes("CAR"), PackageError::Kind::Damaged,
       "damaged package: the data ends inside the kind tag"},
      {"inside game tag", to_bytes("CARMGT"), PackageError::Kind::Damaged,
       "damaged package: the data ends inside the game tag"},
      {"foreign kind", to_bytes("TXDMGTVC"), PackageError::Kind::NotCarOrWeapon,
       "this is not a car or weapon package, please upgrade TORQ to newer version."},
      // The kind is checked before anything else is read.
      {"foreign kind, damaged rest", to_bytes("carmGTVCIDEL\xff"), PackageError::Kind::NotCarOrWeapon,
       "this is not a car or weapon package, please upgrade TORQ to newer version."},
      {"inside record tag", RecordStreamBuilder("CARM", "GTVC").text("IDEL", "a b").raw(to_bytes("TE")).bytes(),
       PackageError::Kind::Damaged, "damaged package: the data ends inside the record header at offset 19"},
      {"inside record length", RecordStreamBuilder("CARM", "GTVC").raw(to_bytes("TEXT\x01\x00")).bytes(),
       PackageError::Kind::Damaged, "damaged package: the data ends inside the record header at offset 8"},
      {"length past the end",
       RecordStreamBuilder("CARM", "GTVC").record_claiming("IDEL", 14, Bytes(idel.begin(), idel.end() - 1)).bytes(),
       PackageError::Kind::Damaged, "damaged package: record IDEL at offset 8 claims 14 bytes but only 12 remain"},
      {"negative length",
       RecordStreamBuilder("CARM", "GTVC")
           .text("IDEL", "a b")
           .record_claiming("MODL", 0xFFFFFFF0u, Bytes(20, 1))
           .bytes(),
       PackageError::Kind::Damaged,
       "damaged package: record MODL at offset 19 claims 4294967280 bytes but only 20 remain"},
  };
  // Each stream must throw PackageError; returning normally fails the case.
  for (const auto& c : cases) {
    try {
      parse_package(testsupport::stored_package(c.stream));
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const PackageError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name;
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

// The 2047-byte limit holds for every text tag and is checked when writing; 2048 bytes throws
// TextTooLong.
TEST(PackageRecords, WriterRefusesTextsLongerThan2047Bytes) {
  for (std::uint32_t tag : {tags::kIDEL, tags::kCFGL, tags::kCFG2, tags::kCOLR, tags::kCMOD, tags::kTEXT}) {
    Package ok;
    ok.add_text(tag, std::string(2047, 'x'));
    EXPECT_EQ(parse_records(write_records(ok)).text(tag).size(), 2047u);

    Package too_long;
    too_long.add_text(tag, std::string(2048, 'x'));
    try {
      write_records(too_long);
      ADD_FAILURE() << tag_name(tag) << ": 2048 bytes accepted";
    } catch (const PackageError& e) {
      EXPECT_EQ(e.kind(), PackageError::Kind::TextTooLong);
      EXPECT_EQ(std::string(e.what()),
                "the " + tag_name(tag) + " text is 2048 bytes long; a package text holds at most 2047 bytes");
    }
  }
  // Binary records have no such limit, and a reader takes long texts whole.
  Package big;
  // 100000 bytes of MODL are written without complaint.
  big.add(tags::kMODL, Bytes(100000, 7));
  EXPECT_NO_THROW(write_records(big));
  // The reader enforces no text limit, so a hand-built 5000-byte TEXT is read whole.
  const Bytes long_text = RecordStreamBuilder("CARM", "GTA3").text("TEXT", std::string(5000, 'd')).bytes();
  EXPECT_EQ(parse_records(long_text).text(tags::kTEXT).size(), 5000u);
}

// The sample already has a short TEXT, and add_text appends a second one. That over-long second
// record alone makes the write fail, and the file on disk keeps its earlier bytes exactly.
TEST(PackageRecords, FailedWriteLeavesAnExistingPackageUntouched) {
  TempDir dir;
  const auto path = dir.path() / "Backup_landstal.trq";
  write_package_file(path, sample_vehicle_package());
  const Bytes before = read_file(path);
  Package bad = sample_vehicle_package();
  bad.add_text(tags::kTEXT, std::string(3000, 'x'));
  EXPECT_THROW(write_package_file(path, bad), PackageError);
  EXPECT_EQ(read_file(path), before);
}

// Bytes that fail to inflate raise ZlibError carrying zlib's own message. A file that cannot be
// read raises FileError instead.
TEST(PackageRecords, FileThatDoesNotInflateFailsWithZlibText) {
  TempDir dir;
  const auto path = dir.path() / "fake.trq";
  write_file_atomic(path, std::string_view("\x20\0\0\0this is not compressed at all", 36));
  try {
    read_package_file(path);
    FAIL() << "accepted";
  } catch (const ZlibError& e) {
    EXPECT_STREQ(e.what(), "data error");
  }
  EXPECT_THROW(read_package_file(dir.path() / "missing.trq"), FileError);
}

}  // namespace
}  // namespace torq
