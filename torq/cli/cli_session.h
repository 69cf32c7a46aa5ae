// The program's state after start for the commands that need the game's
// catalogue: a private temporary folder, the engines' session on the game
// folder, and the texture dictionary reader's messages kept for stderr.
#pragma once

#include <string>
#include <vector>

#include "torq/catalogue/selection.h"
#include "torq/catalogue/state.h"
#include "torq/cli/cli.h"
#include "torq/core/file_io.h"
#include "torq/packages/install/session.h"

namespace torq::cli {

// The list a command names: "cars" or "weapons", and "peds" where
// `with_peds` allows it. Usage error for anything else.
catalogue::ListKind parse_list(const std::string& word, bool with_peds);
// The word parse_list takes for a list.
const char* list_word(catalogue::ListKind kind);

class CliSession {
 public:
  // Throws NoGameError when the game folder holds no game.
  // `compressed_textures`: whether decoded dictionaries may keep S3TC levels
  // compressed (the GL that shows them takes them).
  explicit CliSession(const Context& ctx, bool compressed_textures = true);

  TempDir temp{"torq-cli"};
  install::Session session;
  // What the texture dictionary reader said since the last report.
  std::vector<std::string> reader_messages;

  // Reloads the catalogue as the program does at start. Warnings (an
  // archive that cannot be opened, entries skipped) and the reader's
  // messages go to stderr; the reload's own failure is returned ("" when
  // it went through), since what it filled before is still worth printing.
  std::string reload_reporting(const Context& ctx);
  // Reloads the catalogue quietly; its failure becomes a Failure.
  void reload_or_fail();

  // Prints the reader's messages to stderr and forgets them.
  void report_reader_messages(const Context& ctx);

  // Shows the list and selects the model of that name (letter case
  // ignored); Failure when the game lists none.
  void select(catalogue::ListKind list, const std::string& name);

  // Starts like the program (catalogue, the cars list with its first entry)
  // and selects `what` (an INDEX counted from 0 or a model NAME, letter case
  // ignored) in the list. Throws Failure when the catalogue, the entry or
  // its archive entries are missing; a selection stopped by a later step is
  // returned with a note on stderr.
  catalogue::SelectionResult start_and_select(const Context& ctx, catalogue::ListKind kind, const std::string& what);
};

}  // namespace torq::cli
