/*
 * Implements the `img` subcommands on ImgArchive. Each subcommand opens the archive through
 * open_archive, which sends the archive's warnings to stderr. It then performs one archive
 * operation and prints a one-line summary to stdout. rebuild and extract-all draw a progress
 * counter through TerminalProgress only when stderr is a terminal; the platform includes provide
 * isatty for that check.
 */
#include <ostream>

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

#include "torq/archive/img_archive.h"
#include "torq/cli/cli.h"
#include "torq/core/file_io.h"
#include "torq/core/json.h"

namespace torq::cli {
namespace {

using img::ImgArchive;

// _isatty returns nonzero for a terminal, while POSIX isatty returns 1.
bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) == 1;
#endif
}

// Shows "LABEL DONE/TOTAL" on one line of stderr, rewritten per step, when
// stderr is a terminal; nothing otherwise (scripts read stdout and errors).
class TerminalProgress {
 public:
  // Whether stderr is a terminal is checked once, here, and decides whether sink() returns
  // anything.
  TerminalProgress(Context& ctx, std::string label, std::string_view step)
      : ctx_(ctx), label_(std::move(label)), step_(step), shown_(stderr_is_terminal()) {}
  // Ends the rewritten "\r" line with a newline, but only after something was drawn. The callers
  // scope the object in braces so this runs before their summary or warnings are printed.
  ~TerminalProgress() {
    if (drawn_) ctx_.e() << "\n";
  }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // Returns an empty sink when stderr is not a terminal. The lambda captures `this`, so the sink
  // must not be called after this object is destroyed. It ignores steps whose name differs from
  // `step_` and redraws the whole line over itself with "\r".
  ProgressSink sink() {
    if (!shown_) return {};
    return {{}, [this](const ProgressStep& s) {
              if (s.step != step_) return;
              ctx_.e() << "\r" << label_ << " " << s.done << "/" << s.total << std::flush;
              drawn_ = true;
            }};
  }

 private:
  Context& ctx_;
  std::string label_;
  std::string step_;
  // Fixed at construction; true means stderr is a terminal.
  bool shown_;
  // Set on the first draw; tells the destructor a line needs ending.
  bool drawn_ = false;
};

// Each warning is prefixed with the archive's path; the warnings do not stop the command.
ImgArchive open_archive(Context& ctx, const std::string& path) {
  ImgArchive archive = ImgArchive::open(path);
  for (const auto& w : archive.warnings())
    ctx.e() << "torq-cli: warning: " << archive.path().string() << ": " << w << "\n";
  return archive;
}

// Shared "no entry" failure text naming the archive by its path.
std::string no_entry(const std::string& name, const ImgArchive& archive) {
  return "no entry named '" + name + "' in " + archive.path().string();
}

// Offsets and sizes are printed as the entries hold them, without conversion to bytes. The JSON
// form adds the field names and the entry index.
int run_list(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {"--json"}, {});
  args.expect_at_most(1);
  const ImgArchive archive = open_archive(ctx, args.at(0, "ARCHIVE"));
  if (args.flag("--json")) {
    JsonWriter json;
    json.begin_array();
    for (std::size_t i = 0; i < archive.count(); ++i) {
      const auto& e = archive.entry(i);
      json.begin_object()
          .field("index", static_cast<std::uint64_t>(i))
          .field("name", e.name)
          .field("offset", static_cast<std::uint64_t>(e.offset))
          .field("size", static_cast<std::uint64_t>(e.size))
          .end_object();
    }
    json.end_array();
    ctx.o() << json.str() << "\n";
    return kExitOk;
  }
  for (std::size_t i = 0; i < archive.count(); ++i) {
    const auto& e = archive.entry(i);
    ctx.o() << i << " " << e.name << " " << e.offset << " " << e.size << "\n";
  }
  return kExitOk;
}

// NAME and OUT are read before the archive is opened, so a missing word is reported without
// touching any file. Only the first match returned by find is written.
int run_extract(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {}, {});
  args.expect_at_most(3);
  const std::string& name = args.at(1, "NAME");
  const fs::path out = args.at(2, "OUT");
  const ImgArchive archive = open_archive(ctx, args.at(0, "ARCHIVE"));
  const auto index = archive.find(name);
  if (!index) throw Failure(no_entry(name, archive));
  archive.export_to(*index, out);
  return kExitOk;
}

// Checks that at least one entry matches before reading FILE. FILE is read once, and the same
// bytes replace every matching entry.
int run_replace(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {}, {});
  args.expect_at_most(3);
  const std::string& name = args.at(1, "NAME");
  const fs::path source = args.at(2, "FILE");
  ImgArchive archive = open_archive(ctx, args.at(0, "ARCHIVE"));
  const auto indices = archive.find_all(name);
  if (indices.empty()) throw Failure(no_entry(name, archive));
  const auto data = read_file(source);
  for (std::size_t index : indices) archive.replace(index, data);
  ctx.o() << "replaced " << indices.size() << (indices.size() == 1 ? " entry" : " entries") << " named " << name
          << "\n";
  return kExitOk;
}

// The size before is taken before rebuilding and read again from the file afterwards. For example,
// "1048576 -> 917504" shows the space given back.
int run_rebuild(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {}, {});
  args.expect_at_most(1);
  ImgArchive archive = open_archive(ctx, args.at(0, "ARCHIVE"));
  const auto before = fs::file_size(archive.path());
  {
    TerminalProgress progress(ctx, "rebuilding", "rebuild-entry");
    archive.rebuild(progress.sink());
  }
  ctx.o() << "rebuilt " << archive.path().string() << ": " << archive.count() << " entries, " << before << " -> "
          << fs::file_size(archive.path()) << " bytes\n";
  return kExitOk;
}

// The name defaults to FILE's file name. Matches are counted before add runs, so the message can
// tell a replacement from an addition. A new entry is reported as count() - 1: adding to an
// archive of 5 entries reports entry 5.
int run_add(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {"--replace"}, {"--name"});
  args.expect_at_most(2);
  const fs::path source = args.at(1, "FILE");
  const std::string name = args.option("--name").value_or(source.filename().string());
  ImgArchive archive = open_archive(ctx, args.at(0, "ARCHIVE"));
  const auto data = read_file(source);
  const std::size_t replaced = archive.find_all(name).size();
  archive.add(name, data, args.flag("--replace"));
  if (replaced > 0)
    ctx.o() << "replaced " << replaced << (replaced == 1 ? " entry" : " entries") << " named " << name << "\n";
  else
    ctx.o() << "added " << name << " (" << data.size() << " bytes) as entry " << archive.count() - 1 << "\n";
  return kExitOk;
}

// Searches again after each removal instead of keeping find_all's indices, so no index is used
// after a removal could have shifted the later entries. The loop ends when find no longer matches.
int run_remove(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {}, {});
  args.expect_at_most(2);
  const std::string& name = args.at(1, "NAME");
  ImgArchive archive = open_archive(ctx, args.at(0, "ARCHIVE"));
  std::size_t removed = 0;
  while (const auto index = archive.find(name)) {
    archive.remove(*index);
    ++removed;
  }
  if (removed == 0) throw Failure(no_entry(name, archive));
  ctx.o() << "removed " << removed << (removed == 1 ? " entry" : " entries") << " named " << name << "\n";
  return kExitOk;
}

// The stored name is copied before renaming, so the message shows the entry's own spelling even
// when OLD matched it with a different letter case.
int run_rename(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {}, {});
  args.expect_at_most(3);
  const std::string& old_name = args.at(1, "OLD");
  const std::string& new_name = args.at(2, "NEW");
  ImgArchive archive = open_archive(ctx, args.at(0, "ARCHIVE"));
  const auto index = archive.find(old_name);
  if (!index) throw Failure(no_entry(old_name, archive));
  const std::string was = archive.entry(*index).name;
  archive.rename(*index, new_name);
  ctx.o() << "renamed entry " << *index << " " << was << " to " << new_name << "\n";
  return kExitOk;
}

// result is assigned inside the braces so the progress line is ended before the skipped-entry
// warnings are printed. The summary compares the entries written with all entries.
int run_extract_all(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {}, {});
  args.expect_at_most(2);
  const fs::path folder = args.at(1, "DIR");
  const ImgArchive archive = open_archive(ctx, args.at(0, "ARCHIVE"));
  img::ExtractResult result;
  {
    TerminalProgress progress(ctx, "extracting", "extract-entry");
    result = archive.extract_all(folder, progress.sink());
  }
  for (const auto& line : result.skipped) ctx.e() << "torq-cli: warning: not extracted: " << line << "\n";
  ctx.o() << "extracted " << result.written << " of " << archive.count() << " entries into " << folder.string() << "\n";
  return kExitOk;
}

// --version is required and must be exactly "1" or "2". Any other text is a usage error before any
// file is created.
int run_create(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {}, {"--version"});
  args.expect_at_most(1);
  const std::string& path = args.at(0, "ARCHIVE");
  const auto version = args.option("--version");
  if (!version) throw UsageError("img create needs --version 1 or --version 2");
  if (*version != "1" && *version != "2") throw UsageError("--version must be 1 or 2, not '" + *version + "'");
  const ImgArchive archive = ImgArchive::create(path, *version == "1" ? img::Layout::v1 : img::Layout::v2);
  ctx.o() << "created " << archive.path().string() << " (version " << *version << ", empty)\n";
  return kExitOk;
}

int run_info(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {"--json"}, {});
  args.expect_at_most(1);
  const ImgArchive archive = open_archive(ctx, args.at(0, "ARCHIVE"));
  // Any layout other than v1 is reported as version 2.
  const std::uint64_t version = archive.layout() == img::Layout::v1 ? 1 : 2;
  const std::uint64_t entries = archive.count();
  const std::uint64_t bytes = fs::file_size(archive.path());
  // The bytes no entry uses, as computed by the archive; the help text describes them as what a
  // rebuild gives back.
  const std::uint64_t free_bytes = archive.free_space();
  if (args.flag("--json")) {
    JsonWriter json;
    json.begin_object()
        .field("version", version)
        .field("entries", entries)
        .field("bytes", bytes)
        .field("free_bytes", free_bytes)
        .end_object();
    ctx.o() << json.str() << "\n";
    return kExitOk;
  }
  ctx.o() << "version " << version << "\nentries " << entries << "\nbytes " << bytes << "\nfree_bytes " << free_bytes
          << "\n";
  return kExitOk;
}

// Maps each subcommand word to its handler; run_subcommand takes the first word of ctx's
// arguments.
int run_img(Context& ctx) {
  static constexpr Subcommand kSubcommands[] = {
      {"list", run_list},     {"extract", run_extract}, {"replace", run_replace}, {"rebuild", run_rebuild},
      {"add", run_add},       {"remove", run_remove},   {"rename", run_rename},   {"extract-all", run_extract_all},
      {"create", run_create}, {"info", run_info}};
  return run_subcommand(ctx, kSubcommands);
}

// Registers `img`. The help text documents the layout rules, the per-subcommand behaviour and the
// exit codes used above.
TORQ_CLI_COMMAND(Command{"img", "create, inspect and edit IMG archives (list, add, replace, rebuild...)",
                         "Usage: torq-cli img list ARCHIVE [--json]\n"
                         "       torq-cli img info ARCHIVE [--json]\n"
                         "       torq-cli img extract ARCHIVE NAME OUT\n"
                         "       torq-cli img extract-all ARCHIVE DIR\n"
                         "       torq-cli img replace ARCHIVE NAME FILE\n"
                         "       torq-cli img add ARCHIVE FILE [--name NAME] [--replace]\n"
                         "       torq-cli img remove ARCHIVE NAME\n"
                         "       torq-cli img rename ARCHIVE OLD NEW\n"
                         "       torq-cli img rebuild ARCHIVE\n"
                         "       torq-cli img create ARCHIVE --version 1|2\n"
                         "\n"
                         "ARCHIVE is the .img file. A version 2 archive (San Andreas, starting with\n"
                         "\"VER2\") holds its own directory; for version 1 (III, Vice City) the .dir of\n"
                         "the same name beside it is used (letter case of stem and extension ignored).\n"
                         "Compressed \"VERF\" archives are refused. Directory records that point outside\n"
                         "the file are skipped with a warning on stderr.\n"
                         "\n"
                         "  list         one line per entry: INDEX NAME OFFSET SIZE, offset and size in\n"
                         "               2048-byte sectors as stored (version 2: the streaming size);\n"
                         "               --json prints [{\"index\":0,\"name\":...,\"offset\":N,\"size\":N}]\n"
                         "  info         version, entry count, the file's size in bytes and the bytes\n"
                         "               no entry uses (what rebuild gives back); --json prints\n"
                         "               {\"version\":2,\"entries\":N,\"bytes\":N,\"free_bytes\":N}\n"
                         "  extract      writes the first entry named NAME (letter case ignored) to OUT,\n"
                         "               with the zero padding of its last sector\n"
                         "  extract-all  writes every entry into DIR (made when missing) under its own\n"
                         "               name; names that are not plain file names and later entries\n"
                         "               of a name already written are skipped with a warning\n"
                         "  replace      replaces every entry named NAME with the contents of FILE; the\n"
                         "               new bytes are appended and the directory changed last, so an\n"
                         "               interrupted replace leaves each entry wholly old or wholly new\n"
                         "  add          appends FILE as a new entry named NAME (default: FILE's name);\n"
                         "               names have 1 to 23 printable ASCII characters; a name already\n"
                         "               there (letter case ignored) is refused unless --replace\n"
                         "  remove       drops every entry named NAME from the directory; the bytes\n"
                         "               stay as free space until a rebuild\n"
                         "  rename       gives the first entry named OLD the name NEW\n"
                         "  rebuild      rewrites the archive with every entry back to back in directory\n"
                         "               order, dropping the space left by earlier replacements\n"
                         "  create       makes a new empty archive (version 1: ARCHIVE and its .dir);\n"
                         "               never replaces an existing file\n"
                         "\n"
                         "rebuild and extract-all show their progress on stderr when it is a terminal.\n"
                         "A refused change leaves the archive's files exactly as they were.\n"
                         "\n"
                         "Exit codes: 0 success, 1 failed operation (no such entry, name taken or not\n"
                         "allowed, unreadable or refused archive, entry too large), 2 usage error.\n",
                         run_img});

}  // namespace
}  // namespace torq::cli
