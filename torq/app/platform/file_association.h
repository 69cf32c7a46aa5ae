// The association of package files (".trq") with this program, made and
// removed from the about box's check box.
//
// Windows: keys under HKEY_CLASSES_ROOT (".trq" -> "trqfile", "trq" -> the
// description, "trqfile\DefaultIcon", "trqfile\Shell\Default\command").
// Linux (freedesktop): a mime type application/x-torq-package for *.trq, a
// .desktop entry that opens it with this program, the package icon, and the
// user's default application for the type, all in the user's folders.
//
// In both, removing the association takes away the file type and the
// default (".trq" and "trq"; the mime type and the default) and leaves the
// program's entry ("trqfile"; the .desktop entry and icon) in place.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torq::app {

namespace fs = std::filesystem;

class FileAssociation {
 public:
  virtual ~FileAssociation() = default;
  // Whether files with this extension open with this program.
  virtual bool is_associated(const std::string& extension) = 0;
  virtual void associate(const std::string& extension, const std::string& description) = 0;
  virtual void dissociate(const std::string& extension) = 0;
};

// --------------------------------------------------------------- Windows

// The default values of keys under HKEY_CLASSES_ROOT ("\" separates key
// names). Failures are not reported: the association is a convenience.
class ClassesRegistry {
 public:
  virtual ~ClassesRegistry() = default;
  virtual std::optional<std::string> default_value(const std::string& key) = 0;
  // Creates the key (and its parents) when missing.
  virtual void set_default_value(const std::string& key, const std::string& value) = 0;
  // Deletes the key with everything below it.
  virtual void delete_key(const std::string& key) = 0;
  // Tells the shell that file associations changed.
  virtual void notify_changed() = 0;
};

class RegistryFileAssociation : public FileAssociation {
 public:
  // `program` is the program's full path.
  RegistryFileAssociation(ClassesRegistry& registry, std::string program);
  bool is_associated(const std::string& extension) override;
  void associate(const std::string& extension, const std::string& description) override;
  void dissociate(const std::string& extension) override;

 private:
  ClassesRegistry& registry_;
  std::string program_;
};

#ifdef _WIN32
class Win32ClassesRegistry : public ClassesRegistry {
 public:
  std::optional<std::string> default_value(const std::string& key) override;
  void set_default_value(const std::string& key, const std::string& value) override;
  void delete_key(const std::string& key) override;
  void notify_changed() override;
};
#endif

// --------------------------------------------------------------- freedesktop

// The user's folders: $XDG_DATA_HOME (else ~/.local/share) and
// $XDG_CONFIG_HOME (else ~/.config).
struct XdgFolders {
  fs::path data_home;
  fs::path config_home;
  static XdgFolders from_environment();
};

// Runs a desktop-database tool when it is installed (the files are
// written directly either way; the tools refresh their caches).
using ToolRunner = std::function<void(const std::string& program, const std::vector<std::string>& args)>;
ToolRunner run_tool_if_present();

inline constexpr const char* kPackageMimeType = "application/x-torq-package";
inline constexpr const char* kPackageIconName = "application-x-torq-package";
inline constexpr const char* kAssociationDesktopFile = "torq-package.desktop";

class XdgFileAssociation : public FileAssociation {
 public:
  // `command` is the program and its leading arguments (for example
  // {"/usr/bin/torq", "--game", "/games/vc"}); the file is added after them.
  // `package_icon_png` is written as the type's icon.
  XdgFileAssociation(XdgFolders folders, std::vector<std::string> command, std::string package_icon_png,
                     ToolRunner tools = run_tool_if_present());
  bool is_associated(const std::string& extension) override;
  void associate(const std::string& extension, const std::string& description) override;
  void dissociate(const std::string& extension) override;

  // Where the pieces go.
  fs::path mime_file() const;
  fs::path desktop_file() const;
  fs::path icon_file() const;
  fs::path mimeapps_file() const;
  // The Exec= value of the .desktop entry.
  std::string exec_line() const;

 private:
  void refresh_caches();
  XdgFolders folders_;
  std::vector<std::string> command_;
  std::string icon_png_;
  ToolRunner tools_;
};

// One argument of a .desktop Exec= value: quoted when it holds a reserved
// character, with the escapes of the desktop entry format.
std::string desktop_exec_argument(const std::string& argument);

// The value of `key` in `section` of an ini-style file (mimeapps.list,
// .desktop); nullopt when absent.
std::optional<std::string> ini_value(const std::vector<std::string>& lines, const std::string& section,
                                     const std::string& key);
// Sets (value given) or removes (nullopt) `key` in `section`, adding the
// section when needed; every other line is kept.
std::vector<std::string> ini_set(std::vector<std::string> lines, const std::string& section, const std::string& key,
                                 const std::optional<std::string>& value);

}  // namespace torq::app
