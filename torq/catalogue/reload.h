// The catalogue reload: rebuilds the archive directory, the IDE catalogue
// and the three lists, the colour table, and the generic wheel model and
// dictionaries from the game folder, then reloads the selected entries.
//
// The reload button, the start-up and every change to the game files call
// reload_catalogue.
#pragma once

#include <string>
#include <vector>

#include "torq/core/progress.h"
#include "torq/gamedata/game_paths.h"
#include "torq/gamedata/gamefolder.h"
#include "torq/catalogue/context.h"
#include "torq/catalogue/state.h"

namespace torq::catalogue {

struct ReloadReport {
  // Problems that did not stop the reload (an archive that cannot be
  // opened leaves the directory empty).
  std::vector<std::string> warnings;
  // The selections run at the end for the visible lists, in order.
  std::vector<SelectionResult> selections;
};

// Reloads everything, in the fixed order: archive directory, list
// positions, IDE catalogue (merged into data\TORQ.ide when vehicles.ide
// exists; the merged file is deleted whatever happens), the lists,
// carcols.dat, generic wheels and dictionaries, list positions back and
// the selection of the visible lists.
//
// A missing data file throws CatalogueError at that step; what earlier
// steps built stays in the state. The selections' own failures are
// reported in the result, not thrown.
//
// Each warning also goes to `sink` as a line when it is found, and the sink
// is told each step (operation "reload": "archive", "catalogue", "generic
// models", "selection", "done"; done/total count steps).
ReloadReport reload_catalogue(CatalogueState& state, const EngineContext& context, const ProgressSink& sink = {});

// A reload for a caller whose state is read on another thread meanwhile
// (the program's 3D view draws from it at every frame). The constructor
// copies the state (on the state's thread); run() reloads the copy, on any
// thread, never changing the state or the objects it shares with the copy
// (the reload replaces models and dictionaries, it never changes one);
// take_into() moves the copy into the state on its thread again. The state
// then holds what reload_catalogue would have left there, also when run()
// threw (take_into() is called then too); objects the reload did not
// replace (a model, a dictionary) are the state's own still.
class DetachedReload {
 public:
  explicit DetachedReload(const CatalogueState& state);
  ~DetachedReload();
  DetachedReload(const DetachedReload&) = delete;
  DetachedReload& operator=(const DetachedReload&) = delete;

  ReloadReport run(const EngineContext& context, const ProgressSink& sink = {});
  void take_into(CatalogueState& state);

 private:
  // The copy: the state's catalogue and selection, sharing its models and
  // dictionaries.
  CatalogueState copy_;
};

// The first step alone: opens the archive's directory into
// state.catalogue.archive. Throws ImgError when it cannot be opened; the
// state then holds no archive.
void load_archive_directory(CatalogueState& state, const GameFolder& game);

}  // namespace torq::catalogue
