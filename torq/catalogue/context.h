// What the catalogue and selection engines need besides the state, and how
// they report.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "torq/core/error.h"
#include "torq/gamedata/gamefolder.h"

#include "torq/formats/txd_reader.h"

namespace torq::catalogue {

namespace fs = std::filesystem;

struct CatalogueState;

// Where the game is, where the selection puts its two temporary files, how
// dictionaries are decoded, and who hears the dictionary reader's messages.
struct EngineContext {
  GameFolder game;
  // The temporary folder of the selection ("STFU.BMP", "NOOB.BMP").
  fs::path temp_folder;
  // Whether the GL that will show the dictionaries takes S3TC data as it is
  // (the 3D view knows; see TextureDictionary). Decoding needs no GL: the view uploads
  // the decoded images itself.
  bool compressed_textures = true;
  // Shows the dictionary reader's messages ("TXD corrupt."); optional.
  TxdReporter txd_report;
};

// The error of the catalogue engines: a data file the reload needs could
// not be read ("Cannot open file <path>"), or an archive entry could not be
// exported.
class CatalogueError : public Error {
 public:
  using Error::Error;
};

enum class SelectionStatus {
  no_entry,       // the list has no selected entry: nothing happened
  loaded,         // every step ran
  stopped,        // a step failed; the state keeps what was set before it
  entry_missing,  // the model or dictionary is not in the archive
  export_failed,  // the archive could not be read: the program must end
};

struct SelectionResult {
  SelectionStatus status = SelectionStatus::no_entry;
  // Why the selection did not finish ("" when it did).
  std::string message;

  bool must_end_program() const { return status == SelectionStatus::export_failed; }
};

}  // namespace torq::catalogue
