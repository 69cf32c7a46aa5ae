// The program: the application object with its general error handler, the
// look of the windows, and the six windows created in their order.
#pragma once

#include <functional>
#include <memory>

#include <QApplication>

#include "torq/app/options.h"
#include "torq/app/platform/dialogs.h"
#include "torq/app/platform/file_association.h"
#include "torq/app/platform/game_process.h"

namespace torq::app {

class AboutWindow;
class CompanionWindows;
class DataEditorWindow;
class InfoWindow;
class InstallerWindow;
class MainWindow;
class TextInputWindow;

// The application object. An error that escapes any event handler is
// passed to the error reporter (a message box with its text) and the
// program goes on.
class TorqApplication : public QApplication {
 public:
  TorqApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  void set_error_reporter(std::function<void(const QString&)> report) { report_ = std::move(report); }

 private:
  std::function<void(const QString&)> report_;
};

// "." as the decimal separator for the whole program, whatever the
// locale; run after the application object exists (it sets the locale).
void use_c_number_format();

// The dark look of every window, the program's icon, the resources.
void apply_look(QApplication& app);

// What the windows need from the platform.
struct Platform {
  Dialogs* dialogs = nullptr;
  GameProcessProbe* probe = nullptr;
  FileAssociation* association = nullptr;
  std::function<void(const QString& url)> open_url;
  std::function<void(int exit_code)> terminate;
  // "Switch game…" of the main window's pop-up menu (unset: disabled).
  std::function<void()> switch_game;
};

// The six windows of the open game. The main window is created first;
// the others (installer, description, about box, model details, data
// editor, in that order when made together) are not needed for its first
// frame. When the main window finds no game, the other five are not
// created.
struct Windows {
  std::unique_ptr<MainWindow> torq;
  // The other five, each made when first asked for or once the main
  // window's first frame is on the screen.
  std::unique_ptr<CompanionWindows> companions;

  // Each of the five (made now if it was not yet); nullptr without a game.
  InstallerWindow* installer() const;
  TextInputWindow* textinput() const;
  AboutWindow* about() const;
  InfoWindow* info() const;
  DataEditorWindow* dataed() const;

  Windows();
  ~Windows();
  Windows(Windows&&) noexcept;
  Windows& operator=(Windows&&) noexcept;
};

Windows create_windows(const Platform& platform, const StartOptions& options, const fs::path& temp_folder);

// The real platform pieces of this system, owned together.
struct RealPlatform {
  RealPlatform(const StartOptions& options, const fs::path& program);
  // Renews what depends on the game folder (the file association's
  // command); only while no window uses the old pieces.
  void follow_game(const fs::path& game_folder);
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<GameProcessProbe> probe;
  std::unique_ptr<FileAssociation> association;
#ifdef _WIN32
  std::unique_ptr<ClassesRegistry> registry;
#endif
  Platform platform();

 private:
  fs::path program_;
};

// The whole program: parses the command line, starts the windows, runs
// them until the end (or takes the screenshot). Returns the exit code.
int run_program(int argc, char** argv);

}  // namespace torq::app
