/*
 * Runs the whole program: options from the command line and TORQ_GAME, then the Qt application
 * with a C number format and a dark Fusion look, a claimed temporary folder, the chosen game's
 * windows and either the event loop or a screenshot. RealPlatform owns the dialogs, game probe and
 * file association, and hands out borrowed pointers as a Platform each time a game is opened.
 * TorqApplication turns exceptions from event handlers into reported messages. The exit code comes
 * from the terminate callback if it ran, otherwise from the event loop or from writing the
 * screenshot.
 */
#include "torq/app/program.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <QDesktopServices>
#include <QFile>
#include <QLocale>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>

#include "torq/app/game_start.h"
#include "torq/app/platform/temp_folders.h"
#include "torq/app/screenshot.h"
#include "torq/app/windows/about_window.h"
#include "torq/app/windows/companion_windows.h"
#include "torq/app/windows/data_editor_window.h"
#include "torq/app/windows/info_window.h"
#include "torq/app/windows/installer_window.h"
#include "torq/app/windows/main_window.h"
#include "torq/app/windows/textinput_window.h"
#include "torq/core/file_io.h"
#include "torq/version.h"
#include "torq/packages/install/journal.h"

// Resources of a static library are registered by name, outside any
// namespace.
static void init_torq_resources() { Q_INIT_RESOURCE(assets); }

namespace torq::app {

TorqApplication::TorqApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Exceptions escaping any handler stop here; the event counts as unhandled (false) and the loop
// goes on. Without a reporter set, the error is dropped.
bool TorqApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    if (report_) report_(QString::fromStdString(e.what()));
  } catch (...) {
    if (report_) report_(QStringLiteral("An unknown error occurred."));
  }
  return false;
}

void use_c_number_format() {
  // Both the C library and Qt's default locale are set, so C-style and QLocale number formatting
  // both use '.'.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
}

void apply_look(QApplication& app) {
  // Resources must be registered before the window icon below is loaded from the
  // ":/icons/torq.png" resource.
  init_torq_resources();
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette p;
  const QColor window(37, 43, 51);
  const QColor text(223, 227, 232);
  const QColor dim(107, 115, 128);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, QColor(22, 26, 31));
  p.setColor(QPalette::AlternateBase, QColor(29, 34, 40));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(50, 58, 68));
  p.setColor(QPalette::ButtonText, QColor(230, 233, 238));
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Highlight, QColor(240, 160, 48));
  p.setColor(QPalette::HighlightedText, QColor(22, 25, 29));
  p.setColor(QPalette::PlaceholderText, QColor(125, 135, 150));
  p.setColor(QPalette::ToolTipBase, QColor(44, 51, 60));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Link, QColor(240, 176, 80));
  p.setColor(QPalette::Light, QColor(74, 85, 99));
  p.setColor(QPalette::Midlight, QColor(60, 69, 80));
  p.setColor(QPalette::Mid, QColor(30, 35, 41));
  p.setColor(QPalette::Dark, QColor(18, 21, 25));
  p.setColor(QPalette::Shadow, QColor(8, 9, 11));
  // Disabled text in all three text roles uses the dim grey instead of the normal text colour.
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
    p.setColor(QPalette::Disabled, role, dim);
  }
  p.setColor(QPalette::Disabled, QPalette::Light, QColor(37, 43, 51));
  app.setPalette(p);
  // Menus: a border, visible separators and the accent for the item under
  // the pointer.
  app.setStyleSheet(
      QStringLiteral("QMenu { background: #2a3038; border: 1px solid #0c0f12; padding: 4px 0px; }"
                     "QMenu::item { padding: 4px 20px 4px 30px; color: #e6e9ee; }"
                     "QMenu::item:selected { background: #f0a030; color: #16191d; }"
                     "QMenu::item:disabled { color: #6b7380; }"
                     "QMenu::separator { height: 1px; background: #3f4854; margin: 4px 8px; }"
                     "QMenu::icon { padding-left: 8px; }"));
  app.setWindowIcon(QIcon(QStringLiteral(":/icons/torq.png")));
}

Windows::Windows() = default;
Windows::~Windows() = default;
Windows::Windows(Windows&&) noexcept = default;
Windows& Windows::operator=(Windows&&) noexcept = default;

// Each accessor returns nullptr when companions was never created, which happens when the main
// window did not start.
InstallerWindow* Windows::installer() const { return companions ? &companions->installer() : nullptr; }
TextInputWindow* Windows::textinput() const { return companions ? &companions->textinput() : nullptr; }
AboutWindow* Windows::about() const { return companions ? &companions->about() : nullptr; }
InfoWindow* Windows::info() const { return companions ? &companions->info() : nullptr; }
DataEditorWindow* Windows::dataed() const { return companions ? &companions->dataed() : nullptr; }

Windows create_windows(const Platform& platform, const StartOptions& options, const fs::path& temp_folder) {
  Windows windows;
  // An installation stopped before its end is rolled back before anything reads the game's files.
  if (const auto recovered = install::recover_install(options.game_folder); !recovered.message.empty())
    platform.dialogs->message(nullptr, QString::fromStdString(recovered.message));
  MainWindowServices services{platform.dialogs, platform.probe, platform.open_url, platform.terminate,
                              platform.switch_game};
  windows.torq = std::make_unique<MainWindow>(services, options.game_folder, temp_folder, options.package);
  // Without a started game only the main window exists, and companions stays null.
  if (!windows.torq->started()) return windows;
  // companions is declared after torq in Windows, so it is destroyed before the main window whose
  // session it is given.
  windows.companions =
      std::make_unique<CompanionWindows>(*windows.torq->session(), *platform.dialogs, *platform.association);
  windows.torq->attach(*windows.companions);
  return windows;
}

namespace {

fs::path program_path(const char* argv0) {
  std::error_code ec;
  // On Linux /proc/self/exe names the running binary whatever argv[0] says. Elsewhere, or without
  // /proc, argv[0] is made absolute against the current folder, and an error leaves an empty path.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
  return fs::absolute(argv0, ec);
}

std::string read_resource(const QString& name) {
  QFile file(name);
  // A missing resource gives an empty string rather than an error.
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // Errors, such as a folder that does not exist, count as different folders.
  return fs::equivalent(a, b, ec);
}

}  // namespace

RealPlatform::RealPlatform(const StartOptions& options, const fs::path& program) : program_(program) {
  if (options.screenshot) {
    dialogs = std::make_unique<ConsoleDialogs>();
  } else {
    dialogs = std::make_unique<QtDialogs>();
  }
#ifdef _WIN32
  probe = std::make_unique<WindowClassGameProbe>();
  // The association is built on this registry, so the registry must exist first.
  registry = std::make_unique<Win32ClassesRegistry>();
  association = std::make_unique<RegistryFileAssociation>(*registry, program.string());
#else
  // The probe reads /proc and is given this process's own id.
  probe = std::make_unique<ProcGameProbe>("/proc", static_cast<int>(getpid()));
#endif
  // On Windows the association is already set above and follow_game does nothing; elsewhere this
  // call creates the association.
  follow_game(options.game_folder);
}

void RealPlatform::follow_game([[maybe_unused]] const fs::path& game_folder) {
#ifndef _WIN32
  // A program installed outside the game folder is started with it.
  std::vector<std::string> command{program_.string()};
  // Example: program /opt/torq/torq and game /home/u/game give the command "/opt/torq/torq --game
  // /home/u/game". A game in /opt/torq gives the program path alone.
  if (!same_folder(game_folder, program_.parent_path())) {
    std::error_code ec;
    command.push_back("--game");
    command.push_back(fs::absolute(game_folder, ec).lexically_normal().string());
  }
  // Replacing association destroys the previous one, which is why no window may still use it.
  association = std::make_unique<XdgFileAssociation>(XdgFolders::from_environment(), command,
                                                     read_resource(QStringLiteral(":/icons/package.png")));
#endif
}

Platform RealPlatform::platform() {
  Platform p;
  // The pointers are borrowed from this RealPlatform, and the association pointer changes with
  // each follow_game. terminate and switch_game stay unset for the caller to fill.
  p.dialogs = dialogs.get();
  p.probe = probe.get();
  p.association = association.get();
  p.open_url = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
  return p;
}

namespace {

// The program's windows: the application object, the game's windows and
// their event loop, or the screenshot, whose picture is left being written
// in `picture` as they close.
int run_windows(int& argc, char** argv, StartOptions& options, const fs::path& program,
                std::optional<ScreenshotEnd>& picture) {
  use_c_number_format();
  TorqApplication app(argc, argv);
  // Set again because constructing the application object sets the locale.
  use_c_number_format();
  app.setApplicationName(QStringLiteral("torq"));
  QGuiApplication::setDesktopFileName(QStringLiteral("torq"));
  apply_look(app);

  TempDir temp("torq");
  // Folders left by instances that were killed go; this one is marked.
  try {
    claim_temp_folder(temp.path());
  } catch (const std::exception&) {
    // Unmarked, it is only never cleaned up by a later start.
  }
  // Only siblings of this run's folder in the same parent are examined, and this folder itself is
  // passed as keep.
  remove_abandoned_temp_folders(temp.path().parent_path(), "torq", temp.path());
  std::optional<int> ended;
  // The code is recorded because a screenshot run never enters app.exec. It is passed to
  // take_screenshot, and after exec it takes precedence over exec's own result.
  const auto terminate = [&](int code) {
    ended = code;
    // Leaves the event loop once it runs (also when asked before it runs).
    QTimer::singleShot(0, &app, [code] { QCoreApplication::exit(code); });
  };

  // Which game: the folder given, the program's own, the last one, or the
  // games found on this machine (the chooser when there are several).
  const UserFolders user = user_folders_from_environment();
  // Without a config folder the memory is given an empty path.
  GameMemory memory(user.config.empty() ? fs::path() : settings_file(user.config));
  GameSearch search;
  search.home = user.home;
  search.memory = &memory;
  search.note = [](const std::string& text) { std::cerr << "torq: " << text << "\n"; };
  const FolderPicker pick = folder_dialog(user.home);
  RealPlatform real(options, program);
  app.set_error_reporter([&](const QString& text) { real.dialogs->error(QApplication::activeWindow(), text); });
  // Only interactive runs get a chooser; in a screenshot run search.choose stays unset.
  if (!options.screenshot) {
    search.choose = [&](std::vector<FoundGame> games) {
      return run_game_chooser(*real.dialogs, std::move(games), pick);
    };
  }
  if (const std::optional<FoundGame> game = find_start_game(options, program.parent_path(), search)) {
    options.game_folder = game->folder;
    // Screenshot runs leave the remembered game unchanged; the flag tells whether the game was
    // given rather than found.
    if (!options.screenshot) memory.remember(game->folder, game->source == GameSource::given);
  }

  GameWindows games(
      [&](const fs::path& game_folder) {
        real.follow_game(game_folder);
        Platform platform = real.platform();
        platform.terminate = terminate;
        return platform;
      },
      search, pick, temp.path());
  // No game window could be opened: usage exit code.
  if (!games.open(options)) return kExitUsage;
  if (options.screenshot) {
    // The picture may still be encoding when this returns; run_program waits for it after the
    // application object is gone.
    picture.emplace(
        take_screenshot(*games.windows().torq, games.windows().companions.get(), *options.screenshot, ended));
    return kExitOk;
  }
  games.windows().torq->show();
  const int code = app.exec();
  // A terminate call takes precedence over exec's code.
  return ended.value_or(code);
}

}  // namespace

int run_program(int argc, char** argv) {
  // argv[0] is left out of args; it only serves to locate the program.
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* env_game = std::getenv("TORQ_GAME");
  const fs::path program = program_path(argv[0]);
  StartOptions options;
  try {
    // TORQ_GAME is passed only when the variable exists, even if its value is empty.
    options = parse_options(args, env_game != nullptr ? std::optional<std::string>(env_game) : std::nullopt,
                            program.parent_path());
  } catch (const UsageError& e) {
    std::cerr << "torq: " << e.what() << "\n";
    return kExitUsage;
  }
  if (options.help) {
    std::cout << help_text();
    return kExitOk;
  }
  if (options.version) {
    std::cout << "torq " << kVersion << "\n";
    return kExitOk;
  }
  // A screenshot's picture is written while the program closes, and
  // waited for once everything else has ended.
  std::optional<ScreenshotEnd> picture;
  const int code = run_windows(argc, argv, options, program, picture);
  // With a screenshot, the exit code is the result of writing the picture (or the end code), not
  // run_windows's code.
  return picture ? picture->wait() : code;
}

}  // namespace torq::app
