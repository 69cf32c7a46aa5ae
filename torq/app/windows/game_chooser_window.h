// The game chooser `wnd_games`: the games found on this machine, each with
// its icon, name, folder and where it was found; "Open" (or a double
// click) opens the selected one, "Browse…" picks a folder by hand (a
// folder without a game says so and the window stays open), "Quit" ends
// the choice with none ("Cancel" when switching: the open game stays).
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QDialog>
#include <QIcon>

#include "torq/gamedata/game_library.h"

class QLabel;
class QListView;
class QPushButton;

namespace torq::app {

// The game's icon, drawn here: a badge in the game's colours with its
// short mark (III, VC, SA).
QIcon game_icon(int game_kind);
QImage game_icon_image(int game_kind, int size);
// "Grand Theft Auto III", "Grand Theft Auto: Vice City", ...
QString game_title(int game_kind);
// Where a game was found, for people: "Steam library", "wine prefix", ...
QString game_source_text(GameSource source);

// The found games as a list model (the chooser's vector, not a copy).
class GameListModel : public QAbstractListModel {
 public:
  enum Role { FolderRole = Qt::UserRole + 1, SourceRole, ExecutableRole, OpenNowRole };
  GameListModel(const std::vector<FoundGame>& games, QObject* parent);
  // The row of the game now open (-1: none).
  void set_open_row(int row) { open_row_ = row; }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Call around changes of the vector.
  void begin_reset() { beginResetModel(); }
  void end_reset() { endResetModel(); }

 private:
  const std::vector<FoundGame>& games_;
  int open_row_ = -1;
};

class GameChooserWindow : public QDialog {
  Q_OBJECT

 public:
  // `pick_folder` shows the folder dialog; nullopt when cancelled.
  // `current` marks the game now open (when switching).
  GameChooserWindow(std::vector<FoundGame> games, std::function<std::optional<QString>(QWidget*)> pick_folder,
                    const std::optional<fs::path>& current = std::nullopt, QWidget* parent = nullptr);

  // The game chosen by Open or Browse…; nullopt after Quit.
  const std::optional<FoundGame>& chosen() const { return chosen_; }
  const std::vector<FoundGame>& games() const { return games_; }

  QListView* list() const { return box_games_; }
  QPushButton* open_button() const { return btn_open_; }
  QPushButton* browse_button() const { return btn_browse_; }
  QPushButton* quit_button() const { return btn_quit_; }
  // The line under the list: a hint, or why a browsed folder was refused.
  QLabel* note_label() const { return label_note_; }

 private:
  void btn_openClick();
  void btn_browseClick();
  void show_note(const QString& text, bool problem);

  std::vector<FoundGame> games_;
  std::function<std::optional<QString>(QWidget*)> pick_folder_;
  std::optional<FoundGame> chosen_;
  GameListModel* model_ = nullptr;
  QListView* box_games_ = nullptr;
  QLabel* label_note_ = nullptr;
  QPushButton* btn_open_ = nullptr;
  QPushButton* btn_browse_ = nullptr;
  QPushButton* btn_quit_ = nullptr;
};

}  // namespace torq::app
