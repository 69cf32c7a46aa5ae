/*
 * Parses VDF key/value text into a tree of entries, finds game folders under Steam libraries, wine
 * prefixes and remembered folders, and reads those remembered folders back from the INI settings
 * file. discover_games drives a Discoverer that first gathers Steam library roots, deduplicated by
 * canonical path. It then reads each library's app manifests and scans its common folder, then
 * scans wine and compatdata prefixes, and last the remembered folders. Every candidate passes
 * through game_in_folder and is kept once per canonical folder, so the first source to reach a
 * folder is the one recorded. Unreadable or malformed VDF files become notes, and an unreadable
 * settings file yields nothing remembered.
 */
#include "torq/gamedata/game_library.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/gamedata/textparser.h"

namespace torq {

// ------------------------------------------------------------------ VDF

const VdfEntry* VdfEntry::child(std::string_view name) const {
  for (const VdfEntry& entry : children) {
    if (iequals(entry.key, name)) return &entry;
  }
  return nullptr;
}

// Unlike child, only plain values match, so a block with the same key is passed over and a later
// value of that key can still be found.
std::optional<std::string> VdfEntry::text(std::string_view name) const {
  for (const VdfEntry& entry : children) {
    if (!entry.is_block && iequals(entry.key, name)) return entry.value;
  }
  return std::nullopt;
}

namespace {

// Tokens of a VDF text: strings (quoted or bare), "{", "}"; conditions in
// square brackets are dropped.
class VdfTokens {
 public:
  explicit VdfTokens(std::string_view text) : text_(text) {}

  enum class Kind { end, string, open, close };
  struct Token {
    Kind kind = Kind::end;
    std::string text;
    int line = 0;
  };

  // Blanks, newlines and // comments are skipped first, so the token's line is where the token
  // itself starts; at the end of the text an end token with empty text is returned.
  Token next() {
    skip_blanks_and_comments();
    Token token;
    token.line = line_;
    if (pos_ >= text_.size()) return token;
    const char c = text_[pos_];
    if (c == '{' || c == '}') {
      ++pos_;
      token.kind = c == '{' ? Kind::open : Kind::close;
      return token;
    }
    // The whole bracketed condition is skipped and the token after it is returned instead, so
    // callers never see conditions.
    if (c == '[') {
      // "[$WIN32]" and the like: a platform condition on the entry before it.
      const std::size_t close = text_.find(']', pos_);
      if (close == std::string_view::npos) fail("an unclosed '['");
      pos_ = close + 1;
      return next();
    }
    token.kind = Kind::string;
    // A quoted string runs to its closing quote and decodes escapes; a bare one runs up to a
    // blank, brace or quote.
    token.text = c == '"' ? quoted() : bare();
    return token;
  }

  // Reports the tokenizer's current line, which after a next() call can be past the token that
  // caused the error.
  [[noreturn]] void fail(const std::string& what) const {
    throw FieldError("line " + std::to_string(line_) + ": " + what);
  }

 private:
  void skip_blanks_and_comments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  std::string quoted() {
    const int start_line = line_;
    ++pos_;  // the opening quote
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      // Strings may span lines; counting them keeps later error lines right.
      if (c == '\n') ++line_;
      if (c == '\\' && pos_ < text_.size()) {
        const char e = text_[pos_++];
        switch (e) {
          case 'n':
            out += '\n';
            break;
          case 't':
            out += '\t';
            break;
          case '\\':
          case '"':
            out += e;
            break;
          // The backslash is kept with the character after it, so "C:\Games" stays C:\Games; but
          // "C:\new" becomes C: followed by a newline and "ew".
          default:
            // Windows paths written without doubled backslashes.
            out += '\\';
            out += e;
            if (e == '\n') ++line_;
            break;
        }
        continue;
      }
      out += c;
    }
    throw FieldError("line " + std::to_string(start_line) + ": a string without its closing quote");
  }

  std::string bare() {
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}' || c == '"') break;
      out += c;
      ++pos_;
    }
    return out;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Entries up to the closing brace (or the end of the text at depth 0).
std::vector<VdfEntry> parse_entries(VdfTokens& tokens, int depth) {
  // Bounds the recursion: a block nested 65 levels deep fails instead of growing the stack without
  // limit.
  constexpr int kMaxDepth = 64;
  if (depth > kMaxDepth) tokens.fail("blocks nested too deeply");
  std::vector<VdfEntry> entries;
  for (;;) {
    VdfTokens::Token key = tokens.next();
    // Running out of text is the normal finish only at the top level; inside a block it means a
    // missing '}'.
    if (key.kind == VdfTokens::Kind::end) {
      if (depth > 0) tokens.fail("a block without its closing '}'");
      return entries;
    }
    if (key.kind == VdfTokens::Kind::close) {
      if (depth == 0) tokens.fail("a '}' without its block");
      return entries;
    }
    if (key.kind == VdfTokens::Kind::open) tokens.fail("a block without a name");
    VdfEntry entry;
    entry.key = std::move(key.text);
    VdfTokens::Token value = tokens.next();
    // After a key, a string is its value and '{' opens a block; a '}' or the end of text right
    // after the key, as in "a" }, is an error.
    if (value.kind == VdfTokens::Kind::string) {
      entry.value = std::move(value.text);
    } else if (value.kind == VdfTokens::Kind::open) {
      entry.is_block = true;
      entry.children = parse_entries(tokens, depth + 1);
    } else {
      tokens.fail("\"" + entry.key + "\" has no value");
    }
    entries.push_back(std::move(entry));
  }
}

}  // namespace

// Throws FieldError, with the line, on malformed text.
std::vector<VdfEntry> parse_vdf(std::string_view text) {
  VdfTokens tokens(text);
  return parse_entries(tokens, 0);
}

// ------------------------------------------------------------------ discovery

std::string_view game_source_name(GameSource source) {
  // GameSource::given, and any value outside the enumerators, fall through to "given".
  switch (source) {
    case GameSource::steam:
      return "steam";
    case GameSource::wine:
      return "wine";
    case GameSource::remembered:
      return "remembered";
    case GameSource::given:
      break;
  }
  return "given";
}

std::optional<FoundGame> game_in_folder(const fs::path& folder, GameSource source) {
  std::error_code ec;
  // Symlink loops and unreadable folders fail here and are skipped.
  if (folder.empty() || !fs::is_directory(folder, ec)) return std::nullopt;
  fs::path absolute = fs::absolute(folder, ec);
  if (ec) return std::nullopt;
  // lexically_normal keeps a trailing separator ("/games/gta/"), leaving an empty filename; taking
  // the parent gives "/games/gta", while a root such as "/" is left as it is.
  absolute = absolute.lexically_normal();
  if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
    absolute = absolute.parent_path();
  }
  const GameDetection detection = GameFolder(absolute).detect();
  if (detection.kind == kNoGame) return std::nullopt;
  // Only the executable's file name is kept, not its path.
  return FoundGame{detection.kind, absolute, detection.executable.filename(), source};
}

namespace {

// Each id is looked up as steamapps/appmanifest_<id>.acf in every library.
constexpr const char* kSteamAppIds[] = {"12100", "12110", "12120"};

// The sub-folders of a folder, sorted by name; none when it cannot be
// read. Entries that are no folders (or whose links lead nowhere or in a
// loop) are left out.
std::vector<fs::path> sub_folders(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (const fs::directory_entry& entry : it) {
    std::error_code entry_error;
    if (entry.is_directory(entry_error) && !entry_error) out.push_back(entry.path());
  }
  // Sorting makes the scan order, and so the order of found games, independent of the file
  // system's listing order.
  std::sort(out.begin(), out.end());
  return out;
}

// A plain folder name: no separator, not "." or "..".
bool plain_name(std::string_view name) {
  // A colon is refused as well, so the name can only be a single folder below common.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         name.find(':') == std::string_view::npos;
}

class Discoverer {
 public:
  explicit Discoverer(GameDiscovery& out) : out_(out) {}

  // Games are compared by canonical path, so one folder reached through a link or from two
  // libraries is listed once; if canonical fails, the absolute path from game_in_folder is the
  // identity.
  void add(const fs::path& folder, GameSource source) {
    std::optional<FoundGame> game = game_in_folder(folder, source);
    if (!game) return;
    std::error_code ec;
    fs::path identity = fs::canonical(game->folder, ec);
    if (ec) identity = game->folder;
    if (std::find(seen_.begin(), seen_.end(), identity) != seen_.end()) return;
    seen_.push_back(identity);
    out_.games.push_back(std::move(*game));
  }

  void note(const std::string& text) { out_.notes.push_back(text); }

  // A VDF/ACF file's entries; nullopt (with a note) when it is there but
  // cannot be read or parsed. Absent files are no news.
  std::optional<std::vector<VdfEntry>> read_vdf(const fs::path& file) {
    std::error_code ec;
    // A missing file gives nullopt without a note.
    if (!fs::exists(file, ec)) return std::nullopt;
    try {
      const std::vector<std::uint8_t> bytes = read_file(file);
      return parse_vdf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const FieldError& e) {
      note(file.string() + ": skipped, " + e.what());
    } catch (const std::exception& e) {
      note(file.string() + ": skipped, " + e.what());
    }
    return std::nullopt;
  }

  // A Steam folder's libraries: the folder itself, then each path its
  // libraryfolders.vdf lists.
  void add_libraries(const fs::path& steam_root, std::vector<fs::path>& libraries) {
    // A root without a steamapps folder is skipped, and its libraryfolders.vdf is not read.
    std::error_code ec;
    if (!fs::is_directory(steam_root / "steamapps", ec)) return;
    add_library(steam_root, libraries);
    const auto entries = read_vdf(steam_root / "steamapps" / "libraryfolders.vdf");
    if (!entries) return;
    for (const VdfEntry& top : *entries) {
      if (!top.is_block || !iequals(top.key, "libraryfolders")) continue;
      for (const VdfEntry& library : top.children) {
        // Old flat form: "1" "/path"; current form: "0" { "path" "/path" ... }.
        if (!all_digits(library.key)) continue;
        // The block form takes its "path" child; the flat form takes the entry's own value.
        const std::optional<std::string> path = library.is_block ? library.text("path") : library.value;
        if (path && !path->empty()) add_library(fs::path(*path), libraries);
      }
    }
  }

  // Manifest folders are tried first, then every folder in common; add drops repeats and
  // game_in_folder drops folders holding no game.
  void add_steam_games(const fs::path& library) {
    const fs::path steamapps = library / "steamapps";
    const fs::path common = steamapps / "common";
    for (const char* app : kSteamAppIds) {
      const auto manifest = read_vdf(steamapps / (std::string("appmanifest_") + app + ".acf"));
      if (!manifest) continue;
      for (const VdfEntry& top : *manifest) {
        if (!top.is_block || !iequals(top.key, "AppState")) continue;
        const std::optional<std::string> installdir = top.text("installdir");
        if (!installdir) continue;
        if (!plain_name(*installdir)) {
          note((steamapps / (std::string("appmanifest_") + app + ".acf")).string() +
               ": skipped, installdir is not a folder name");
          continue;
        }
        if (auto real = find_in_dir_icase(common, *installdir)) add(*real, GameSource::steam);
      }
    }
    for (const fs::path& folder : sub_folders(common)) add(folder, GameSource::steam);
  }

  // A wine prefix: drive_c/Program Files*/Rockstar Games/* and
  // drive_c/Program Files*/*.
  void add_prefix(const fs::path& prefix) {
    // The lowercase prefix test also takes "Program Files (x86)" and any other folder whose name
    // starts that way.
    for (const fs::path& program_files : sub_folders(prefix / "drive_c")) {
      const std::string name = ascii_lower(program_files.filename().string());
      if (name.rfind("program files", 0) != 0) continue;
      const std::vector<fs::path> makers = sub_folders(program_files);
      for (const fs::path& maker : makers) {
        if (iequals(maker.filename().string(), "Rockstar Games")) {
          for (const fs::path& folder : sub_folders(maker)) add(folder, GameSource::wine);
        }
      }
      // Each maker folder is tried itself, after the children of "Rockstar Games", so a game
      // installed directly under Program Files is found too.
      for (const fs::path& folder : makers) add(folder, GameSource::wine);
    }
  }

 private:
  static bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  // Unlike add, a library whose canonical path cannot be resolved is dropped entirely.
  static void add_library(const fs::path& library, std::vector<fs::path>& libraries) {
    std::error_code ec;
    if (!fs::is_directory(library / "steamapps", ec)) return;
    fs::path identity = fs::canonical(library, ec);
    if (ec) return;
    if (std::find(libraries.begin(), libraries.end(), identity) == libraries.end()) libraries.push_back(identity);
  }

  GameDiscovery& out_;
  std::vector<fs::path> seen_;
};

}  // namespace

GameDiscovery discover_games(const DiscoveryPlaces& places) {
  GameDiscovery found;
  Discoverer discoverer(found);
  // Without a home folder only the remembered folders are tried.
  if (!places.home.empty()) {
    const fs::path& home = places.home;
    const fs::path steam_roots[] = {
        home / ".steam" / "steam",
        home / ".local" / "share" / "Steam",
        home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam",
    };
    std::vector<fs::path> libraries;
    for (const fs::path& root : steam_roots) discoverer.add_libraries(root, libraries);
    for (const fs::path& library : libraries) discoverer.add_steam_games(library);

    discoverer.add_prefix(home / ".wine");
    for (const fs::path& library : libraries) {
      for (const fs::path& app : sub_folders(library / "steamapps" / "compatdata")) discoverer.add_prefix(app / "pfx");
    }
  }
  for (const fs::path& folder : places.remembered) discoverer.add(folder, GameSource::remembered);
  return found;
}

// ------------------------------------------------------------------ remembered games

namespace {

// Codes reach at most 0xFFFF (four hex digits) or 0777 (three octal digits), so three bytes are
// enough; e.g. 0xE9 gives 0xC3 0xA9.
void append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | ((code >> 12) & 0x0F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One text value as QSettings writes it in INI form: parts in double
// quotes keep their blanks and commas, backslash escapes as in C ("\x"
// with up to four hex digits), "@@" for a leading "@"; other values
// starting with "@" are no text.
std::optional<std::string> ini_text(std::string_view raw) {
  raw = trim_blanks(raw);
  // "@@path" becomes "@path"; any other leading "@" marks a non-text value and gives nullopt.
  if (raw.rfind("@@", 0) == 0) {
    raw.remove_prefix(1);
  } else if (!raw.empty() && raw[0] == '@') {
    return std::nullopt;
  }
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // Plain quotes only group text and are dropped anywhere, so "a, b" in quotes gives a, b; an
    // escaped quote goes through the escape branch below and is kept.
    if (c == '"') continue;
    // A backslash as the last character is kept as it is.
    if (c != '\\' || i + 1 >= raw.size()) {
      out += c;
      continue;
    }
    const char e = raw[++i];
    switch (e) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      // "\x41" gives 'A'; "\x" with no hex digit after it appends a zero byte.
      case 'x': {
        unsigned code = 0;
        int digits = 0;
        while (digits < 4 && i + 1 < raw.size() && hex_digit(raw[i + 1]) >= 0) {
          code = code * 16 + static_cast<unsigned>(hex_digit(raw[++i]));
          ++digits;
        }
        append_utf8(out, code);
        break;
      }
      default:
        // Up to three octal digits: "\101" gives 65, 'A'.
        if (e >= '0' && e <= '7') {
          unsigned code = static_cast<unsigned>(e - '0');
          for (int digits = 1; digits < 3 && i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7'; ++digits) {
            code = code * 8 + static_cast<unsigned>(raw[++i] - '0');
          }
          append_utf8(out, code);
        } else {
          out += e;  // \\ \" \' \? and anything unknown
        }
        break;
    }
  }
  return out;
}

}  // namespace

fs::path settings_file(const fs::path& config_home) { return config_home / "torq" / "torq.ini"; }

RememberedGames read_remembered_games(const fs::path& settings) {
  RememberedGames games;
  std::vector<std::string> lines;
  try {
    std::error_code ec;
    // A missing or non-regular settings file means nothing is remembered.
    if (!fs::is_regular_file(settings, ec)) return games;
    lines = read_lines(settings);
  } catch (const std::exception&) {
    return games;  // unreadable settings: nothing remembered
  }
  // folders\<n>\path, by n.
  std::vector<std::pair<int, fs::path>> numbered;
  bool in_games = false;
  for (const std::string& line_text : lines) {
    const std::string_view line = trim_blanks(line_text);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      // Section names are matched exactly and case-sensitively; every other section ends the games
      // section.
      in_games = line == "[games]";
      continue;
    }
    if (!in_games) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trim_blanks(line.substr(0, equals));
    const std::optional<std::string> value = ini_text(line.substr(equals + 1));
    // Values that are empty or not text are ignored, so they can neither set nor clear "last".
    if (!value || value->empty()) continue;
    if (key == "last") {
      games.last = fs::path(*value);
      continue;
    }
    constexpr std::string_view kPrefix = "folders\\";
    constexpr std::string_view kSuffix = "\\path";
    // A key such as "folders\3\path" yields the number "3"; the size test requires at least one
    // character between prefix and suffix.
    if (key.size() > kPrefix.size() + kSuffix.size() && key.substr(0, kPrefix.size()) == kPrefix &&
        key.substr(key.size() - kSuffix.size()) == kSuffix) {
      const std::string_view number = key.substr(kPrefix.size(), key.size() - kPrefix.size() - kSuffix.size());
      // At most six digits, so the number always fits the int that stoi returns.
      if (number.size() > 6 || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      numbered.emplace_back(std::stoi(std::string(number)), fs::path(*value));
    }
  }
  // stable_sort orders the folders by number; entries sharing a number are all kept, in file
  // order.
  std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [number, path] : numbered) games.folders.push_back(std::move(path));
  return games;
}

UserFolders user_folders_from_environment() {
  const auto env = [](const char* name) -> fs::path {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? fs::path(value) : fs::path();
  };
  UserFolders folders;
#ifdef _WIN32
  folders.home = env("USERPROFILE");
  folders.config = env("APPDATA");
#else
  folders.home = env("HOME");
  folders.config = env("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME falls back to ~/.config; with neither set, config stays empty.
  if (folders.config.empty() && !folders.home.empty()) folders.config = folders.home / ".config";
#endif
  return folders;
}

}  // namespace torq
