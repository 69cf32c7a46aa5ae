#include "torq/cli/cli_session.h"

#include <ostream>

#include "torq/catalogue/reload.h"

namespace torq::cli {

catalogue::ListKind parse_list(const std::string& word, bool with_peds) {
  if (word == "cars") return catalogue::ListKind::cars;
  if (word == "weapons") return catalogue::ListKind::weap;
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
      break;
  }
  return "peds";
}

CliSession::CliSession(const Context& ctx) : session(ctx.require_game(), temp.path()) {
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

}  // namespace torq::cli
