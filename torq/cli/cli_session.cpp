/*
 * Builds the command-side session over the catalogue: a CliSession holds a catalogue session
 * opened on the checked game folder and a temporary folder. It collects texture-reader messages
 * through a callback and prints them to stderr after reloads and selections. start_and_select
 * repeats program start: reload, resolve the entry, show the cars list, then the requested list,
 * then click the entry, turning ending outcomes into Failure. Also parses and names list kinds and
 * prints the log of install::recover_install before a command.
 */
#include "torq/cli/cli_session.h"

#include <ostream>

#include "torq/catalogue/reload.h"
#include "torq/cli/install_actions.h"
#include "torq/core/text.h"
#include "torq/packages/install/journal.h"

namespace torq::cli {

void recover_before_command(const Context& ctx) {
  const install::RecoveryResult result = install::recover_install(ctx.game_dir);
  for (const std::string& line : result.log) ctx.e() << "torq-cli: " << line << "\n";
}

catalogue::ListKind parse_list(const std::string& word, bool with_peds) {
  if (word == "cars") return catalogue::ListKind::cars;
  if (word == "weapons") return catalogue::ListKind::weap;
  // Without with_peds, "peds" is rejected here with the two-list message.
  if (!with_peds) throw UsageError("expected cars or weapons, not '" + word + "'");
  if (word == "peds") return catalogue::ListKind::peds;
  throw UsageError("the list must be cars, weapons or peds, not '" + word + "'");
}

const char* list_word(catalogue::ListKind kind) {
  switch (kind) {
    case catalogue::ListKind::cars:
      return "cars";
    case catalogue::ListKind::weap:
      return "weapons";
    case catalogue::ListKind::peds:
      // peds, and any value outside the three cases, falls through to "peds".
      break;
  }
  return "peds";
}

CliSession::CliSession(const Context& ctx, bool compressed_textures) : session(ctx.require_game(), temp.path()) {
  session.context.compressed_textures = compressed_textures;
  // The callback captures this, so texture-dictionary messages collect in this object's
  // reader_messages until they are reported.
  session.context.txd_report = [this](std::string_view message) { reader_messages.emplace_back(message); };
}

std::string CliSession::reload_reporting(const Context& ctx) {
  std::string failure;
  try {
    const catalogue::ReloadReport report = session.reload();
    for (const auto& w : report.warnings) ctx.e() << "torq-cli: warning: " << w << "\n";
  } catch (const catalogue::CatalogueError& e) {
    failure = e.what();
  }
  // Reader messages are printed whether or not the reload threw.
  report_reader_messages(ctx);
  return failure;
}

void CliSession::reload_or_fail() {
  try {
    session.reload();
  } catch (const catalogue::CatalogueError& e) {
    throw Failure(e.what());
  }
}

void CliSession::report_reader_messages(const Context& ctx) {
  for (const auto& m : reader_messages) ctx.e() << "torq-cli: " << m << "\n";
  reader_messages.clear();
}

void CliSession::select(catalogue::ListKind list, const std::string& name) {
  if (!session.select_model(list, name)) {
    throw Failure(std::string("the game lists no ") + (list == catalogue::ListKind::cars ? "car" : "weapon") +
                  " named '" + name + "'");
  }
}

using catalogue::ListKind;
using catalogue::SelectionResult;
using catalogue::SelectionStatus;

namespace {

int find_entry(const std::vector<std::string>& lines, ListKind kind, const std::string& what) {
  // All-digit text is an index, so "007" selects entry 7 and a model named only with digits cannot
  // be chosen by name; too many digits fail in parse_index as a usage error.
  const bool numeric = !what.empty() && what.find_first_not_of("0123456789") == std::string::npos;
  if (numeric) {
    const std::size_t index = parse_index(what, "INDEX");
    if (index >= lines.size()) {
      throw Failure("there is no entry " + what + " in the " + list_word(kind) + " list (" +
                    std::to_string(lines.size()) + " entries)");
    }
    return static_cast<int>(index);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Names are compared ignoring letter case; the first matching line wins.
    if (iequals(catalogue::entry_model_name(lines[i]), what)) return static_cast<int>(i);
  }
  throw Failure("there is no model named '" + what + "' in the " + list_word(kind) + " list");
}

}  // namespace

SelectionResult CliSession::start_and_select(const Context& ctx, ListKind kind, const std::string& what) {
  if (std::string failure = reload_reporting(ctx); !failure.empty()) throw Failure(failure);
  catalogue::CatalogueState& state = session.state;
  const catalogue::EngineContext& context = session.context;
  // The entry is resolved before any list is shown, so a bad INDEX or NAME fails without touching
  // the selection state.
  const int index = find_entry(state.catalogue.lines(kind), kind, what);

  // At start the cars list is shown with its first entry selected; its
  // model is not read, since the entry asked for replaces it.
  const SelectionResult start =
      catalogue::show_list(state, context, ListKind::cars, catalogue::SelectionLoad::facts_only);
  if (start.must_end_program()) throw Failure(start.message);
  if (kind != ListKind::cars) {
    const SelectionResult shown = catalogue::show_list(state, context, kind, catalogue::SelectionLoad::facts_only);
    if (shown.must_end_program()) throw Failure(shown.message);
  }
  // Messages from showing the lists are dropped; only those from the click are printed.
  reader_messages.clear();
  const SelectionResult result = catalogue::click_entry(state, context, kind, index);
  report_reader_messages(ctx);
  switch (result.status) {
    case SelectionStatus::entry_missing:
    case SelectionStatus::export_failed:
    case SelectionStatus::no_entry:
      // These statuses end the command; stopped only warns and still returns the partial result.
      throw Failure(result.message.empty() ? "nothing was selected" : result.message);
    case SelectionStatus::stopped:
      ctx.e() << "torq-cli: the selection stopped early: " << result.message << "\n";
      break;
    case SelectionStatus::loaded:
      break;
  }
  return result;
}

}  // namespace torq::cli
