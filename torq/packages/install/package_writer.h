// Package creation: the model selected in the main window's active list
// (or any catalogue line) saved as a .trq package with its current data
// lines, its model and textures from the archive, its collision records
// (III and Vice City) and a description. The same writer makes backups
// (write_backup).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "torq/gamedata/gamefolder.h"
#include "torq/catalogue/state.h"
#include "torq/packages/install/package_ui.h"
#include "torq/packages/package.h"

namespace torq::install {

namespace fs = std::filesystem;

// Where the writer works: the game folder and the temporary folder that
// receives the exported model and textures (they stay there).
struct WriterContext {
  GameFolder game;
  fs::path temp_folder;
};

// The model to package: its line as the catalogue lists it, and whether it
// comes from the weapon list ("WMOD") or the vehicle list ("CARM").
struct ModelSource {
  bool weapon = false;
  std::string line;
};

// Text of a backup's description.
inline constexpr const char* kBackupDescriptionPrefix = "This backup was automaticly created at: ";
// "This backup was automaticly created at: " + date + " time: " + time,
// followed by CR LF (date YYYY-MM-DD and time HH:MM:SS, local time).
std::string backup_description(std::chrono::system_clock::time_point when);

// The description as a TEXT payload: every line ended by CR LF.
std::string description_payload(const std::string& text);

// The file name with its extension replaced by ".trq" (added when it has
// none).
fs::path with_trq_extension(fs::path path);

// The package records of a model, in the order kind tag, game tag, IDEL,
// (vehicles) CFGL, CFG2 when there is a special line, COLR, CMOD when
// gta_sa.exe is present, TEXT, MODL, TEXD, (vehicles without gta_sa.exe)
// one COLL per matching record of models\coll\vehicles.col.
//
// MODL and TEXD are exported from the archive that the state's last
// catalogue reload opened. When the archive has no entry of that name the
// record is left out (a note says so) rather than packaging some other
// entry. Throws FileError for a data file that cannot be read,
// UnsafeNameError for a model or dictionary name that is not a plain file
// name, and CatalogueError when the archive entry cannot be exported.
Package build_package(const catalogue::CatalogueState& state, const WriterContext& context, const ModelSource& source,
                      const std::string& description, std::vector<std::string>* notes = nullptr);

struct CreateResult {
  enum class Status {
    written,       // the package file was written
    cancelled,     // a dialog was cancelled: nothing written
    no_selection,  // the active list has no selected model: nothing written
    kept,          // backup mode: a backup of that name exists and was kept
    not_written,   // backup mode: the backup could not hold the model's DFF
  };
  Status status = Status::cancelled;
  fs::path path;                   // the file written (or kept)
  std::vector<std::string> notes;  // parts left out of the package
  std::string message;             // not_written: why, for the user
};

// A backup that holds no model (its MODL record absent or empty): the one
// kind of backup the next backup of the model replaces. False for a file
// that cannot be read as a package (it is kept as it is).
bool is_hollow_backup(const fs::path& path);

// The "Create TRQ package" action. The selection's active_list is set on
// entry (cars when the vehicle list is showing, else weapons) and its
// selected line is packaged: the save dialog, then the description window
// ("Create mod", editable), and the file is written under the chosen name
// with the extension ".trq". Errors are thrown as by build_package; then
// nothing is written.
CreateResult create_package(catalogue::CatalogueState& state, const WriterContext& context, PackageUi& ui);

// The writer for an explicit model: what create_package does once it
// knows the model.
CreateResult create_package(catalogue::CatalogueState& state, const WriterContext& context, const ModelSource& source,
                            PackageUi& ui);

// A backup of an explicit model into `backup`: no dialogs, the backup
// description, and the file is created only when it does not exist (an
// existing backup is never replaced, unless it is hollow); a backup that
// would not hold the model's DFF is not written (status not_written, with
// the reason in the message; nothing created, not even the folder). Errors
// are thrown as by build_package; then nothing is written.
CreateResult write_backup(catalogue::CatalogueState& state, const WriterContext& context, const ModelSource& source,
                          const fs::path& backup);

}  // namespace torq::install
