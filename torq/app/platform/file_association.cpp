/*
 * Records and checks the link between package files and this program in two ways.
 * RegistryFileAssociation writes a chain of default values through a ClassesRegistry: ".ext" names
 * the type "extfile", whose Shell\Default\command runs the program on the file. XdgFileAssociation
 * writes a mime type XML, an icon, a .desktop entry and a default in mimeapps.list under the
 * user's XDG folders, then runs the cache tools. The ini helpers edit mimeapps.list line by line,
 * keeping its other entries.
 */
#include "torq/app/platform/file_association.h"

#include <cstdlib>
#include <system_error>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "torq/core/file_io.h"
#include "torq/core/text.h"

namespace torq::app {

// ================================================================ Windows

namespace {
// The shell puts the opened file in place of "%1"; for example "C:\torq\torq.exe" gives
// "C:\torq\torq.exe %1".
std::string registry_command(const std::string& program) { return program + " %1"; }
}  // namespace

RegistryFileAssociation::RegistryFileAssociation(ClassesRegistry& registry, std::string program)
    : registry_(registry), program_(std::move(program)) {}

bool RegistryFileAssociation::is_associated(const std::string& extension) {
  // The command alone is not enough: it stays behind when the association
  // is removed, while ".trq" no longer leads to it.
  return registry_.default_value("." + extension) == extension + "file" &&
         registry_.default_value(extension + "file\\Shell\\Default\\command") == registry_command(program_);
}

void RegistryFileAssociation::associate(const std::string& extension, const std::string& description) {
  // For "trq": ".trq" holds "trqfile", "trq" holds the description, and
  // "trqfile\Shell\Default\command" holds the command line.
  const std::string type = extension + "file";
  registry_.set_default_value("." + extension, type);
  registry_.set_default_value(extension, description);
  // ",1" selects the icon with index 1 inside the program's file.
  registry_.set_default_value(type + "\\DefaultIcon", program_ + ",1");
  // The Shell key's value makes the verb "Default" the one run on opening; "Open" is that verb's
  // shown name.
  registry_.set_default_value(type + "\\Shell", "Default");
  registry_.set_default_value(type + "\\Shell\\Default", "Open");
  registry_.set_default_value(type + "\\Shell\\Default\\command", registry_command(program_));
  registry_.notify_changed();
}

void RegistryFileAssociation::dissociate(const std::string& extension) {
  // Every key associate() wrote.
  registry_.delete_key("." + extension);
  registry_.delete_key(extension);
  registry_.delete_key(extension + "file");
  registry_.notify_changed();
}

// ================================================================ freedesktop

namespace {

constexpr const char* kDefaultsSection = "Default Applications";
constexpr const char* kDesktopSection = "Desktop Entry";

// A relative value counts as unset, as XDG requires absolute paths. Example: with XDG_DATA_HOME
// unset and HOME=/home/a, the result is /home/a/.local/share. A missing HOME falls back to "/".
fs::path env_folder(const char* name, const char* fallback_below_home) {
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / fallback_below_home;
}

std::vector<std::string> read_text_lines(const fs::path& path) {
  std::error_code ec;
  // A missing or unreadable file reads as no lines, so lookups find nothing and ini_set starts
  // from scratch.
  if (!fs::exists(path, ec)) return {};
  try {
    return read_lines(path);
  } catch (const FileError&) {
    return {};
  }
}

void write_text_lines(const fs::path& path, const std::vector<std::string>& lines) {
  std::string text;
  // Every line, including the last, ends with "\n".
  for (const std::string& line : lines) text += line + "\n";
  fs::create_directories(path.parent_path());
  write_file_atomic(path, text);
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  write_file_atomic(path, text);
}

// Works on trimmed lines, so "  [Default Applications]" counts as a header.
bool is_section(const std::string& line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

// The XML of the mime type: name, description and glob escaped for XML.
std::string xml_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The glob becomes "*." plus the extension ("trq" gives <glob pattern="*.trq"/>), the exact text
// is_associated searches for.
std::string mime_xml(const std::string& extension, const std::string& description) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"" +
         std::string(kPackageMimeType) +
         "\">\n"
         "    <comment>" +
         xml_escape(description) +
         "</comment>\n"
         "    <icon name=\"" +
         kPackageIconName +
         "\"/>\n"
         "    <glob pattern=\"*." +
         xml_escape(extension) +
         "\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

}  // namespace

XdgFolders XdgFolders::from_environment() {
  return XdgFolders{env_folder("XDG_DATA_HOME", ".local/share"), env_folder("XDG_CONFIG_HOME", ".config")};
}

ToolRunner run_tool_if_present() {
  // Does nothing when the tool is not on PATH. Output is discarded, errors go to this program's
  // stderr, the wait lasts at most 30 seconds, and the exit status is ignored.
  return [](const std::string& program, const std::vector<std::string>& args) {
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(program));
    if (path.isEmpty()) return;
    QStringList arguments;
    for (const std::string& arg : args) arguments << QString::fromStdString(arg);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(path, arguments);
    process.waitForFinished(30000);
  };
}

// Example: a$b is quoted as "a\$b", then its backslash is doubled for the value, giving "a\\$b".
std::string desktop_exec_argument(const std::string& argument) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  // An empty argument is quoted as "" so that it does not vanish from the command line.
  if (argument.find_first_of(reserved) == std::string::npos && !argument.empty()) {
    out = argument;
  } else {
    out = "\"";
    for (char c : argument) {
      // Inside double quotes, these four characters take a backslash.
      if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
      out += c;
    }
    out += "\"";
  }
  // The value itself is a string of the desktop entry format: backslashes
  // are doubled, and "%" starts a field code unless doubled.
  std::string value;
  for (char c : out) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '%')
      value += "%%";
    else
      value += c;
  }
  return value;
}

// Keys before the first header never match, and lines without '=' are skipped. The first match
// wins, with the key and value trimmed of blanks.
std::optional<std::string> ini_value(const std::vector<std::string>& lines, const std::string& section,
                                     const std::string& key) {
  bool inside = false;
  for (const std::string& raw : lines) {
    const std::string line(trim_blanks(raw));
    if (is_section(line)) {
      // Each header switches the state, so a section that appears twice is searched in both
      // places.
      inside = line == "[" + section + "]";
      continue;
    }
    if (!inside) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (trim_blanks(std::string_view(line).substr(0, eq)) == key) {
      return std::string(trim_blanks(std::string_view(line).substr(eq + 1)));
    }
  }
  return std::nullopt;
}

// Drops every line of the key inside the section and writes the new value once. It goes where the
// first old line was, or at the end of the first matching section when there was none.
std::vector<std::string> ini_set(std::vector<std::string> lines, const std::string& section, const std::string& key,
                                 const std::optional<std::string>& value) {
  std::vector<std::string> out;
  bool inside = false;
  bool section_seen = false;
  bool written = false;
  // `written` is set even for nullopt, so the key appears at most once, even across duplicate
  // lines or repeated sections.
  const auto write_here = [&] {
    if (value && !written) out.push_back(key + "=" + *value);
    written = true;
  };
  for (const std::string& raw : lines) {
    const std::string line(trim_blanks(raw));
    if (is_section(line)) {
      // Leaving the section without having met the key writes it as the section's last line.
      if (inside) write_here();
      inside = line == "[" + section + "]";
      section_seen = section_seen || inside;
      out.push_back(raw);
      continue;
    }
    if (inside) {
      const std::size_t eq = line.find('=');
      if (eq != std::string::npos && trim_blanks(std::string_view(line).substr(0, eq)) == key) {
        write_here();
        continue;
      }
    }
    out.push_back(raw);
  }
  // Covers a file that ends inside the section.
  if (inside) write_here();
  if (!section_seen && value) {
    // Example: {"[Added Associations]", "x=y"} gains "", "[Default Applications]" and
    // "application/x-torq-package=torq-package.desktop".
    if (!out.empty() && !out.back().empty()) out.emplace_back();
    out.push_back("[" + section + "]");
    out.push_back(key + "=" + *value);
  }
  return out;
}

XdgFileAssociation::XdgFileAssociation(XdgFolders folders, std::vector<std::string> command,
                                       std::string package_icon_png, ToolRunner tools)
    : folders_(std::move(folders)),
      command_(std::move(command)),
      icon_png_(std::move(package_icon_png)),
      tools_(std::move(tools)) {}

fs::path XdgFileAssociation::mime_file() const { return folders_.data_home / "mime" / "packages" / "torq-package.xml"; }
fs::path XdgFileAssociation::desktop_file() const {
  return folders_.data_home / "applications" / kAssociationDesktopFile;
}
fs::path XdgFileAssociation::icon_file() const {
  // The file name matches the <icon name> in the mime XML, so the type finds this icon.
  return folders_.data_home / "icons" / "hicolor" / "128x128" / "mimetypes" / (std::string(kPackageIconName) + ".png");
}
fs::path XdgFileAssociation::mimeapps_file() const { return folders_.config_home / "mimeapps.list"; }

// Example: {"/usr/bin/torq", "--game", "/games/vc"} gives "/usr/bin/torq --game /games/vc %f",
// where %f passes one local file.
std::string XdgFileAssociation::exec_line() const {
  std::string line;
  for (const std::string& word : command_) line += desktop_exec_argument(word) + " ";
  return line + "%f";
}

// All three must hold: the XML has the extension's glob, mimeapps.list names this entry as the
// default, and the Exec value equals the current command, so a changed command reads as not
// associated.
bool XdgFileAssociation::is_associated(const std::string& extension) {
  std::error_code ec;
  if (!fs::exists(mime_file(), ec)) return false;
  const std::vector<std::string> mime = read_text_lines(mime_file());
  bool has_glob = false;
  for (const std::string& line : mime) {
    if (line.find("<glob pattern=\"*." + xml_escape(extension) + "\"/>") != std::string::npos) has_glob = true;
  }
  return has_glob &&
         ini_value(read_text_lines(mimeapps_file()), kDefaultsSection, kPackageMimeType) ==
             std::string(kAssociationDesktopFile) &&
         ini_value(read_text_lines(desktop_file()), kDesktopSection, "Exec") == exec_line();
}

void XdgFileAssociation::associate(const std::string& extension, const std::string& description) {
  write_text(mime_file(), mime_xml(extension, description));
  write_text(icon_file(), icon_png_);
  // The entry is rewritten whole; NoDisplay keeps it out of menus while it still opens the type.
  write_text_lines(desktop_file(), {
                                       "[Desktop Entry]",
                                       "Type=Application",
                                       "Name=TORQ",
                                       "Comment=Install " + description + " packages",
                                       "Exec=" + exec_line(),
                                       "Icon=torq",
                                       "Terminal=false",
                                       "NoDisplay=true",
                                       std::string("MimeType=") + kPackageMimeType + ";",
                                   });
  // mimeapps.list is edited, not replaced, so other types' defaults survive.
  write_text_lines(mimeapps_file(), ini_set(read_text_lines(mimeapps_file()), kDefaultsSection, kPackageMimeType,
                                            kAssociationDesktopFile));
  refresh_caches();
}

void XdgFileAssociation::dissociate(const std::string&) {
  // Every file associate() wrote, and its line in the defaults.
  std::error_code ec;
  // Errors are collected in `ec` and ignored, so files that are already missing are no problem.
  fs::remove(mime_file(), ec);
  fs::remove(desktop_file(), ec);
  fs::remove(icon_file(), ec);
  // Only an existing mimeapps.list is rewritten, so dissociate never creates one.
  if (fs::exists(mimeapps_file(), ec)) {
    write_text_lines(mimeapps_file(),
                     ini_set(read_text_lines(mimeapps_file()), kDefaultsSection, kPackageMimeType, std::nullopt));
  }
  refresh_caches();
}

void XdgFileAssociation::refresh_caches() {
  // An empty runner skips the cache refresh entirely.
  if (!tools_) return;
  std::error_code ec;
  // Each tool runs only on its folder when that folder exists.
  if (fs::exists(folders_.data_home / "mime", ec))
    tools_("update-mime-database", {(folders_.data_home / "mime").string()});
  if (fs::exists(folders_.data_home / "applications", ec))
    tools_("update-desktop-database", {(folders_.data_home / "applications").string()});
}

}  // namespace torq::app
