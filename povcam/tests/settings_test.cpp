/*
 * Tests how loadSettings and saveSettings move the Settings record between memory and povcam.cfg
 * in a simulated host's folder, and where vehicleOffsetEntry places the per-model entries inside
 * that record. Each fixture gets a fresh temporary folder through TempDirTest, and its SimHost is
 * built on that folder, so every test starts with no settings file. Records are compared byte for
 * byte. bytesOf copies the raw object, and filled presets every byte so that any byte a load
 * leaves alone shows up as the preset value. The cases cover a missing, short, long and unwritable
 * file, the temporary file used while saving, and values taken without range checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "hosts/sim/sim_host.h"
#include "src/settings.h"
#include "temp_dir.h"

namespace povcam {
namespace {

using test::defaultSettingsFile;

// Copies the whole object, padding and reserved fields included, so comparisons see every byte
// that the file holds.
std::vector<std::uint8_t> bytesOf(const Settings& settings) {
  std::vector<std::uint8_t> bytes(sizeof(Settings));
  std::memcpy(bytes.data(), &settings, sizeof(Settings));
  return bytes;
}

// memset marks every byte with one value, so a load that copies fewer bytes than the record leaves
// the rest visibly at this value.
Settings filled(std::uint8_t value) {
  Settings settings;
  std::memset(&settings, value, sizeof settings);
  return settings;
}

class SettingsFileTest : public test::TempDirTest {
 protected:
  void load(Settings& settings) { loadSettings(host, settings); }
  void save(const Settings& settings) { saveSettings(host, settings); }

  // Built on dir_, so load and save touch only this test's folder; the TempDirTest base is
  // constructed before members, so the folder exists by then.
  SimHost host{dir_};
  // Tests block this name with a directory to make the save's temporary step fail.
  const std::string temporaryName = std::string(kSettingsFileName) + ".tmp";
};

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndKeepsReservedBytes) {
  Settings settings = filled(0xAB);
  load(settings);

  std::vector<std::uint8_t> expected = defaultSettingsFile();
  // Loading defaults leaves these four reserved offsets as the caller had them, so they keep 0xAB;
  // every other byte comes from the defaults, e.g. offset 16 holds 100.0.
  for (std::size_t reserved : {2u, 3u, 1318u, 1319u}) expected[reserved] = 0xAB;
  EXPECT_EQ(bytesOf(settings), expected);
  EXPECT_FALSE(exists("povcam.cfg")) << "loading must not create the file";
}

TEST_F(SettingsFileTest, SaveWritesTheWholeRecordAndLoadReadsItBack) {
  Settings settings{};
  applyDefaultSettings(settings);
  settings.fieldOfView = 75.5f;
  settings.reserved1[1] = 0x5A;
  save(settings);
  // 1320 bytes: the whole record is written, reserved bytes included.
  ASSERT_EQ(std::filesystem::file_size(path("povcam.cfg")), 1320u);

  // Preset to 0xCD so that any byte the load failed to fill would differ from what was saved.
  Settings loaded = filled(0xCD);
  load(loaded);
  EXPECT_EQ(bytesOf(loaded), bytesOf(settings));
}

TEST_F(SettingsFileTest, ShortFileReplacesOnlyTheStart) {
  // A 10-byte file: load copies those 10 bytes over the start of the record and leaves offsets 10
  // to 1319 as the caller had them.
  writeFile("povcam.cfg", std::vector<std::uint8_t>(10, 0xEE));
  Settings settings = filled(0x11);
  load(settings);

  const std::vector<std::uint8_t> bytes = bytesOf(settings);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(bytes[i], i < 10 ? 0xEE : 0x11) << "offset " << i;
  }
  // Saving writes the full record, so the short file grows to the 1320 bytes just read.
  save(settings);
  EXPECT_EQ(readFile("povcam.cfg"), bytes);
}

TEST_F(SettingsFileTest, LongFileIsReadTo1320BytesAndTruncatedBySave) {
  std::vector<std::uint8_t> longFile(1500);
  // i * 7 cut to a byte differs at neighbouring offsets, e.g. offset 40 holds 280 mod 256 = 24, so
  // a read that starts at the wrong offset would show.
  for (std::size_t i = 0; i < longFile.size(); ++i) longFile[i] = static_cast<std::uint8_t>(i * 7);
  writeFile("povcam.cfg", longFile);

  Settings settings{};
  load(settings);
  // Only the first 1320 of the 1500 bytes reach the record, and save then writes exactly those
  // bytes, dropping the 180-byte tail.
  const std::vector<std::uint8_t> head(longFile.begin(), longFile.begin() + 1320);
  EXPECT_EQ(bytesOf(settings), head);

  save(settings);
  EXPECT_EQ(readFile("povcam.cfg"), head);
}

TEST_F(SettingsFileTest, UnwritableFileIsSkippedSilently) {
  // A directory in the file's place cannot be opened for writing.
  std::filesystem::create_directory(path("povcam.cfg"));
  Settings settings{};
  applyDefaultSettings(settings);
  // save reports nothing, so the test only checks that the directory is still there and that the
  // call did not throw.
  save(settings);
  EXPECT_TRUE(std::filesystem::is_directory(path("povcam.cfg")));

  // Once the obstacle is gone the same record is written.
  std::filesystem::remove(path("povcam.cfg"));
  // The same record saved again lands as the default file, so the failed attempt left no state
  // behind.
  save(settings);
  EXPECT_EQ(readFile("povcam.cfg"), defaultSettingsFile());
}

TEST_F(SettingsFileTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  // 3000 bytes of 0x42, more than the record, so a save that only overwrote the start would leave
  // an old tail.
  writeFile("povcam.cfg", std::vector<std::uint8_t>(3000, 0x42));
  Settings settings{};
  applyDefaultSettings(settings);
  save(settings);
  EXPECT_EQ(readFile("povcam.cfg"), defaultSettingsFile());
  EXPECT_FALSE(exists(temporaryName));
}

TEST_F(SettingsFileTest, FailedSaveKeepsThePreviousFileIntact) {
  Settings previous{};
  applyDefaultSettings(previous);
  save(previous);

  // The temporary file cannot be made: the old file must stay as it was, not
  // be left truncated.
  std::filesystem::create_directory(path(temporaryName));
  Settings changed = previous;
  changed.fieldOfView = 90.0f;
  // With the temporary name blocked the save fails, and povcam.cfg still holds the defaults
  // instead of 90.0 or a cut-short file.
  save(changed);
  EXPECT_EQ(readFile("povcam.cfg"), defaultSettingsFile());

  std::filesystem::remove(path(temporaryName));
  save(changed);
  EXPECT_EQ(readFile("povcam.cfg"), bytesOf(changed));
}

// Neither save nor load clamps or checks values: NaN, 1e30, a negative sensitivity and a 0xFF key
// all come back unchanged.
TEST_F(SettingsFileTest, ValuesAreTakenAsStored) {
  Settings stored{};
  applyDefaultSettings(stored);
  stored.fieldOfView = std::numeric_limits<float>::quiet_NaN();
  stored.nearClipOnFoot = 1.0e30f;
  stored.mouseSensitivity = -4.0f;
  stored.pedOffset.x = 7.25f;
  stored.menuKeys[0] = 0xFF;
  save(stored);

  Settings loaded{};
  load(loaded);
  // NaN never compares equal, so it is checked with isnan; the byte comparison below confirms the
  // exact bit pattern.
  EXPECT_TRUE(std::isnan(loaded.fieldOfView));
  EXPECT_EQ(loaded.nearClipOnFoot, 1.0e30f);
  EXPECT_EQ(loaded.mouseSensitivity, -4.0f);
  EXPECT_EQ(loaded.pedOffset.x, 7.25f);
  EXPECT_EQ(loaded.menuKeys[0], 0xFF);
  EXPECT_EQ(bytesOf(loaded), bytesOf(stored));
}

// Two hosts on two folders: each reads only its own file, and saving through one leaves the other
// folder's 0x43 file untouched.
TEST_F(SettingsFileTest, EachHostReadsAndWritesItsOwnGameFolder) {
  test::TempFolder other;
  SimHost otherHost{other.dir_};
  writeFile("povcam.cfg", std::vector<std::uint8_t>(1320, 0x21));
  other.writeFile("povcam.cfg", std::vector<std::uint8_t>(1320, 0x43));

  Settings here{};
  Settings there{};
  load(here);
  loadSettings(otherHost, there);
  EXPECT_EQ(bytesOf(here), std::vector<std::uint8_t>(1320, 0x21));
  EXPECT_EQ(bytesOf(there), std::vector<std::uint8_t>(1320, 0x43));

  here.fieldOfView = 80.0f;
  save(here);
  EXPECT_EQ(readFile("povcam.cfg"), bytesOf(here));
  EXPECT_EQ(other.readFile("povcam.cfg"), std::vector<std::uint8_t>(1320, 0x43));
}

// Entries are Vec3s of 12 bytes starting at offset 32 for model 130, e.g. model 200 is 70 entries
// in: 32 + 70 * 12 = 872, and model 236 is at 32 + 106 * 12 = 1304.
TEST(SettingsLayout, VehicleEntriesCoverModels130To236) {
  Settings settings{};
  const auto* base = reinterpret_cast<const std::uint8_t*>(&settings);
  struct Case {
    int model;
    long offset;  // -1: no entry
  };
  // Models outside 130..236, including zero and negatives, have no entry and give nullptr.
  for (const Case& c : {Case{130, 32}, Case{131, 44}, Case{200, 32 + 70 * 12}, Case{236, 1304}, Case{129, -1},
                        Case{237, -1}, Case{0, -1}, Case{-5, -1}}) {
    const Vec3* entry = vehicleOffsetEntry(settings, c.model);
    if (c.offset < 0) {
      EXPECT_EQ(entry, nullptr) << "model " << c.model;
    } else {
      ASSERT_NE(entry, nullptr) << "model " << c.model;
      EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(entry) - base, c.offset) << "model " << c.model;
    }
  }
  // One past the last entry is offset 1316, so the table stops below the bytes that the defaults
  // set at 1316 and 1317 and the reserved 1318 and 1319.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(vehicleOffsetEntry(settings, 236) + 1) - base, 1316);
}

}  // namespace
}  // namespace povcam
