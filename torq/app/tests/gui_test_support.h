// Shared pieces of the window tests: scripted dialogs, a switchable
// running-game probe, demo game folders, the six windows on fakes, and
// screenshots saved for people to look at.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <QTest>

#include "torq/app/platform/dialogs.h"
#include "torq/app/platform/file_association.h"
#include "torq/app/platform/game_process.h"
#include "torq/app/program.h"
#include "torq/core/file_io.h"

namespace torq::app::testing {

namespace fs = std::filesystem;

// Records every box and answers the file dialogs and windows as scripted.
class FakeDialogs : public Dialogs {
 public:
  QStringList messages;
  QStringList errors;
  // Answers of the file dialogs in turn; an empty text cancels.
  QStringList open_answers;
  QStringList save_answers;
  QStringList open_filters;
  QStringList save_filters;
  QStringList save_suggestions;
  // Answers of the colour dialog in turn; an invalid colour cancels.
  QList<QColor> colour_answers;
  QList<QColor> colour_initials;
  QStringList shown_windows;  // object names of the windows exec'd
  // Answers exec(); without it windows are closed with Rejected.
  std::function<int(QDialog&)> on_exec;

  void message(QWidget*, const QString& text) override { messages.push_back(text); }
  // Called with the text of each error box while it is shown.
  std::function<void(const QString&)> on_error;

  // The window each error box was put over (nullptr: none).
  QList<QPointer<QWidget>> error_windows;
  // Warning boxes, and the window each was put over.
  QStringList warnings;
  QList<QPointer<QWidget>> warning_windows;

  using Dialogs::error;
  void error(QWidget* parent, const QString& text) override {
    errors.push_back(text);
    error_windows.push_back(parent != nullptr ? parent->window() : nullptr);
    if (on_error) on_error(text);
  }
  void warning(QWidget* parent, const QString& text) override {
    warnings.push_back(text);
    warning_windows.push_back(parent != nullptr ? parent->window() : nullptr);
  }
  QStringList open_folders;  // the folder each open dialog started in
  std::optional<QString> open_file(QWidget*, const QString& filter, const QString& folder) override;
  std::optional<QString> save_file(QWidget*, const QString& filter, const QString& suggested) override;
  std::optional<QColor> pick_colour(QWidget*, const QColor& initial) override;
  int exec(QDialog& dialog) override;
};

class FakeProbe : public GameProcessProbe {
 public:
  bool running = false;
  int calls = 0;
  bool game_running() override {
    ++calls;
    return running;
  }
};

// Remembers whether it is associated.
class FakeAssociation : public FileAssociation {
 public:
  bool associated = false;
  std::vector<std::string> calls;
  bool is_associated(const std::string&) override { return associated; }
  void associate(const std::string& extension, const std::string& description) override {
    associated = true;
    calls.push_back("associate " + extension + " " + description);
  }
  void dissociate(const std::string& extension) override {
    associated = false;
    calls.push_back("dissociate " + extension);
  }
};

// A demo game folder of the given kind in a temporary folder, and a
// temporary folder for the program's scratch files.
struct DemoGame {
  explicit DemoGame(int game_kind, const std::string& name = "game");
  TempDir root;
  fs::path dir;
  fs::path temp;
};

// The six windows on fake dialogs, probe and association.
struct Harness {
  FakeDialogs dialogs;
  FakeProbe probe;
  FakeAssociation association;
  QStringList opened_urls;
  QList<int> terminations;
  Windows windows;

  Platform platform();
  // Creates the windows for `options` (the game folder, a package).
  void start(const StartOptions& options, const fs::path& temp_folder);
  // start(), then shows the main window and waits for the end of its
  // first showing. False when it did not finish in time.
  bool start_and_show(const StartOptions& options, const fs::path& temp_folder);
};

// A data table of one row a game, "gta3", "vc" and "sa", with the
// columns kind (int, the game kind) and name (QString, the row's name).
void add_game_rows();

StartOptions options_for(const fs::path& game, std::optional<std::string> package = std::nullopt);

// Opens the pop-up menu under the install button as a person does and
// clicks the item of this object name (which must be visible and enabled).
void open_menu_and_click(MainWindow& w, const char* item);

// Saves `image` as <screenshot folder>/<name>.png and returns the path.
QString save_screenshot(const QImage& image, const QString& name);
QString save_screenshot(QWidget& widget, const QString& name);

// Runs `show` (which opens a modal box and waits in it) and, once the box
// is up, calls `inspect` with it, saves it as <name>.png and closes it.
// The box, as it was seen, or nullptr when none came up.
struct SeenBox {
  bool seen = false;
  QPointer<QWidget> parent_window;
  Qt::WindowFlags flags;
  QString title;
  QString text;
  int icon = 0;  // QMessageBox::Icon
};
SeenBox see_box(const std::function<void()>& show, const QString& name);

// Pixels of `area` that stand out from the 3D view's backdrop: the
// backdrop changes only from row to row, so a pixel counts when it differs
// from the first pixel of its row by more than 48 in a channel. Zero for
// the backdrop alone; a drawn model gives thousands.
int model_pixels(const QImage& image, const QRect& area);
// Pixels that differ between two pictures (all of them when the sizes
// differ).
int differing_pixels(const QImage& a, const QImage& b);

// Entry bytes of the demo archive of a game ("cheetah.dff"); empty when
// there is no such entry.
std::vector<std::uint8_t> demo_entry(int game_kind, const std::string& name);
// The bytes of the first entry of this name in a game folder's archive
// (whole sectors); empty when there is none.
std::vector<std::uint8_t> archive_entry(const fs::path& game, const std::string& name);
// Whether `whole` begins with the bytes of `start` (not empty).
bool starts_with_bytes(const std::vector<std::uint8_t>& whole, const std::vector<std::uint8_t>& start);

// The lines of a text file (CR LF or LF).
std::vector<std::string> file_lines(const fs::path& path);
// The first line that starts with `prefix`; "" when none.
std::string line_starting(const fs::path& path, const std::string& prefix);

// Sets XDG_RUNTIME_DIR to a private folder (quiets Qt's warning).
void prepare_environment();

}  // namespace torq::app::testing

// main() of a window test: the program's application object and look.
#define TORQ_GUI_TEST_MAIN(TestClass)           \
  int main(int argc, char** argv) {             \
    torq::app::testing::prepare_environment();  \
    torq::app::TorqApplication app(argc, argv); \
    torq::app::use_c_number_format();           \
    torq::app::apply_look(app);                 \
    TestClass test;                             \
    return QTest::qExec(&test, argc, argv);     \
  }
