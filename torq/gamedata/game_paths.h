// The game files the program reads and writes, as game paths (relative to
// the game folder, backslashes, as the games' own documentation writes
// them); GameFolder::resolve finds them whatever their letter case.
#pragma once

namespace torq {

// Executables: which one is there tells the game.
inline constexpr const char* kGta3ExePath = "\\gta3.exe";
inline constexpr const char* kViceCityExePath = "\\gta-vc.exe";
inline constexpr const char* kSanAndreasExePath = "\\gta_sa.exe";
// The name later editions of San Andreas (the Steam one) ship.
inline constexpr const char* kSanAndreasSteamExePath = "\\gta-sa.exe";

inline constexpr const char* kImgPath = "\\models\\gta3.img";
inline constexpr const char* kDefaultIdePath = "\\data\\default.ide";
inline constexpr const char* kVehiclesIdePath = "\\data\\vehicles.ide";
inline constexpr const char* kPedsIdePath = "\\data\\peds.ide";
// Made from the three IDE files and deleted again by every catalogue load.
inline constexpr const char* kMergedIdePath = "\\data\\TORQ.ide";
inline constexpr const char* kCarcolsPath = "\\data\\carcols.dat";
inline constexpr const char* kCarmodsPath = "\\data\\carmods.dat";
inline constexpr const char* kHandlingPath = "\\data\\handling.cfg";
inline constexpr const char* kWheelsDffPath = "\\models\\generic\\wheels.dff";
inline constexpr const char* kWheelsTxdPath = "\\models\\generic\\wheels.txd";
inline constexpr const char* kMiscTxdPath = "\\models\\misc.txd";
inline constexpr const char* kVehicleTxdPath = "\\models\\generic\\vehicle.txd";
// The separately distributed wheel mod some III and Vice City cars need.
inline constexpr const char* kNoWheelDffPath = "\\models\\generic\\nowheel.dff";
inline constexpr const char* kVehiclesColPath = "\\models\\coll\\vehicles.col";
inline constexpr const char* kBackupFolderPath = "\\CarBackups";

}  // namespace torq
