// The program's state right after start, for commands that work on the
// game catalogue: the catalogue loaded into a private temporary folder, the
// cars list shown with its first entry loaded, and one entry selected by
// name or position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "torq/catalogue/context.h"
#include "torq/catalogue/selection.h"
#include "torq/catalogue/state.h"
#include "torq/cli/cli.h"
#include "torq/core/file_io.h"

namespace torq::cli {

// "cars", "weapons" or "peds"; a usage error otherwise.
catalogue::ListKind parse_list(const std::string& word);
const char* list_word(catalogue::ListKind kind);

struct Session {
  TempDir temp{"torq-cli"};
  catalogue::TorqState state;
  catalogue::EngineContext context;
  std::vector<std::string> reader_messages;

  // `compressed_textures`: whether decoded dictionaries may keep S3TC
  // levels compressed (the GL that shows them takes them).
  explicit Session(const Context& ctx, bool compressed_textures = true);

  // Reloads the catalogue; the reload's own failure is returned ("" when
  // it went through). Problems that did not stop the reload (an archive
  // that cannot be opened, archive entries skipped) go to stderr.
  std::string reload(const Context& ctx);
  void report_reader_messages(const Context& ctx);

  // Starts like the program (catalogue, the cars list with its first entry)
  // and selects `what` (an INDEX counted from 0 or a model NAME, letter case
  // ignored) in the list. Throws Failure when the catalogue, the entry or
  // its archive entries are missing; a selection stopped by a later step is
  // returned with a note on stderr.
  catalogue::SelectionResult start_and_select(const Context& ctx, catalogue::ListKind kind,
                                              const std::string& what);
};

}  // namespace torq::cli
