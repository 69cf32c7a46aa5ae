#include <ostream>

#include "torq/archive/img_archive.h"
#include "torq/cli/cli.h"
#include "torq/core/file_io.h"
#include "torq/core/json.h"

namespace torq::cli {
namespace {

using img::ImgArchive;

ImgArchive open_archive(Context& ctx, const std::string& path) {
  ImgArchive archive = ImgArchive::open(path);
  for (const auto& w : archive.warnings())
    ctx.e() << "torq-cli: warning: " << archive.path().string() << ": " << w << "\n";
  return archive;
}

std::string no_entry(const std::string& name, const ImgArchive& archive) {
  return "no entry named '" + name + "' in " + archive.path().string();
}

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

int run_rebuild(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {}, {});
  args.expect_at_most(1);
  ImgArchive archive = open_archive(ctx, args.at(0, "ARCHIVE"));
  const auto before = fs::file_size(archive.path());
  archive.rebuild();
  ctx.o() << "rebuilt " << archive.path().string() << ": " << archive.count() << " entries, " << before << " -> "
          << fs::file_size(archive.path()) << " bytes\n";
  return kExitOk;
}

int run_img(Context& ctx) {
  static constexpr Subcommand kSubcommands[] = {
      {"list", run_list}, {"extract", run_extract}, {"replace", run_replace}, {"rebuild", run_rebuild}};
  return run_subcommand(ctx, kSubcommands);
}

TORQ_CLI_COMMAND(Command{"img", "list, extract, replace or rebuild entries of an IMG archive",
                         "Usage: torq-cli img list ARCHIVE [--json]\n"
                         "       torq-cli img extract ARCHIVE NAME OUT\n"
                         "       torq-cli img replace ARCHIVE NAME FILE\n"
                         "       torq-cli img rebuild ARCHIVE\n"
                         "\n"
                         "ARCHIVE is the .img file. A version 2 archive (San Andreas, starting with\n"
                         "\"VER2\") holds its own directory; for version 1 (III, Vice City) the .dir of\n"
                         "the same name beside it is used (letter case of stem and extension ignored).\n"
                         "Compressed \"VERF\" archives are refused. Directory records that point outside\n"
                         "the file are skipped with a warning on stderr.\n"
                         "\n"
                         "  list      one line per entry: INDEX NAME OFFSET SIZE, offset and size in\n"
                         "            2048-byte sectors as stored (version 2: the streaming size);\n"
                         "            --json prints [{\"index\":0,\"name\":...,\"offset\":N,\"size\":N}]\n"
                         "  extract   writes the first entry named NAME (letter case ignored) to OUT,\n"
                         "            with the zero padding of its last sector\n"
                         "  replace   replaces every entry named NAME with the contents of FILE; the\n"
                         "            new bytes are appended and the directory changed last, so an\n"
                         "            interrupted replace leaves each entry wholly old or wholly new\n"
                         "  rebuild   rewrites the archive with every entry back to back in directory\n"
                         "            order, dropping the space left by earlier replacements\n"
                         "\n"
                         "Exit codes: 0 success, 1 failed operation (no such entry, unreadable or\n"
                         "refused archive, entry too large), 2 usage error.\n",
                         run_img});

}  // namespace
}  // namespace torq::cli
