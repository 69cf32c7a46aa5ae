// The dialogs that package creation and installation need, as an
// interface: the windows implement it with real dialogs, torq-cli with its
// command line and terminal, tests with scripted answers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace torq::install {

namespace fs = std::filesystem;

class PackageUi {
 public:
  virtual ~PackageUi() = default;

  // The save dialog (filter "Gearloft MOD|*.trq"): the chosen file name, or
  // nullopt when it was cancelled.
  virtual std::optional<fs::path> savetrq() = 0;

  // The description window, shown modally. `text` holds the description
  // (lines ended by CR LF) and receives what the user typed when it is
  // editable; `continue_caption` is "Create mod" or "Install mod". True
  // for OK, false for Exit or any other way of closing it.
  virtual bool textinput(std::string& text, const std::string& continue_caption, bool read_only) = 0;

  // A plain message box with the program's title and an OK button.
  virtual void message(const std::string& text) = 0;
};

inline constexpr const char* kCreateModCaption = "Create mod";
inline constexpr const char* kInstallModCaption = "Install mod";

}  // namespace torq::install
