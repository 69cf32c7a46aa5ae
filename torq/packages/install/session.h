// Everything one package or installer action needs, without windows: the
// game folder, a temporary folder, the catalogue engine's state with a loaded
// catalogue, and the installer. torq-cli, the tests and the benchmarks use
// it; the program's windows hold the same pieces themselves.
#pragma once

#include <filesystem>
#include <string_view>

#include "torq/gamedata/gamefolder.h"
#include "torq/catalogue/context.h"
#include "torq/catalogue/reload.h"
#include "torq/catalogue/state.h"
#include "torq/packages/install/installer.h"
#include "torq/packages/install/package_writer.h"

namespace torq::install {

namespace fs = std::filesystem;

class Session {
 public:
  // The temporary folder must exist; the session writes its exported and
  // extracted files there.
  Session(GameFolder game, fs::path temp_folder);

  GameFolder game;
  fs::path temp_folder;
  catalogue::CatalogueState state;
  catalogue::EngineContext context;
  Installer installer;

  WriterContext writer() const { return WriterContext{game, temp_folder}; }

  // Reloads the catalogue (the archive directory and the lists). Throws
  // CatalogueError when a data file it needs cannot be read.
  catalogue::ReloadReport reload(const ProgressSink& sink = {});

  // Shows the list (cars or weapons), makes it the active list and selects
  // the entry whose model name equals `name` ignoring case. False when
  // there is none (the list then has no selection).
  bool select_model(catalogue::ListKind list, std::string_view name);
};

}  // namespace torq::install
