// The main window `wnd_torq`: a borderless window drawn by its skin, with
// the lists of the game's models on the left, the 3D panel (or the web
// panel) in the middle, and click areas over the buttons painted in the
// skin. It creates the TorqSession that owns the shared state and calls
// it from its handlers; every handler's errors are shown by the general
// error handler and the program goes on.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "torq/app/torq_session.h"
#include "torq/app/view/model_view.h"
#include "torq/app/window_package_ui.h"
#include "torq/app/windows/skin_layout.h"

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QTimer;

namespace torq::app {

class ClickArea;
class CompanionWindows;
class Dialogs;
class EntryListModel;
class EntryListView;
class GameProcessProbe;
class ViewPanel;
class WebPanel;

// What the main window needs from outside: the dialogs, the running-game
// probe, the browser, and how the program ends.
struct MainWindowServices {
  Dialogs* dialogs = nullptr;
  GameProcessProbe* probe = nullptr;
  std::function<void(const QString& url)> open_url;
  // Ends the program with this exit code (the application's quit).
  std::function<void(int exit_code)> terminate;
  // "Switch game…": offers the games to choose from and opens the chosen
  // one in place of this window. Unset: the item is disabled.
  std::function<void()> switch_game;
};

inline constexpr const char* kInitialCaption = "Click a car for 3D preview";

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Runs the creation sequence: detects the game in `game_folder` (no game:
  // the error box, and started() is false: nothing else is done, no game
  // file is read), lays out the skin, creates the session (its temporary
  // files go to `temp_folder`) and loads the catalogue. `package` is
  // installed once the window is first shown and the cars list is loaded.
  MainWindow(MainWindowServices services, const fs::path& game_folder, const fs::path& temp_folder,
             std::optional<std::string> package = std::nullopt);
  ~MainWindow() override;

  // False when no game was found: the program must end.
  bool started() const { return session_ != nullptr; }
  TorqSession* session() const { return session_.get(); }

  // The other five windows of the game, made when first used or once the
  // first frame is on the screen (they must outlive this window's use of
  // them).
  void attach(CompanionWindows& windows);

  ViewPanel* view_panel() const { return panel_opengl_; }
  // The 3D view in the panel; nullptr where the platform gives no OpenGL
  // (the panel then shows its caption).
  ModelView* model_view() const { return view_; }
  // The web panel, made when first asked for (or once the program is idle
  // after its first frame): hidden at start.
  WebPanel* web_panel();
  QMenu* popup_menu() const { return PopupMenu1_; }
  EntryListView* list_view(ListKind list) const;
  QLabel* caption_label() const { return label_carname_; }
  QLineEdit* search_box() const { return inp_find_; }
  // A click area by its name ("carbutton", "installbtn", ...).
  ClickArea* click_area(const QString& name) const;
  // A pop-up menu item by its name ("Createbackup", ...).
  QAction* menu_item(const QString& name) const;

  // Opens the pop-up menu at a screen position (its backup items are set
  // as it opens). The lists' and the install button's handlers use it; so
  // does the 3D view's right button.
  void popup_menu_at(QPoint global_position);

  // Moves and resizes started by dragging the skin (for tests).
  int drags_started() const { return drags_started_; }

  // The composed skin at the current size (once the window was shown).
  const QImage& skin_image() const { return skin_; }
  // A picture of the whole window with the cut-out pixels transparent.
  // The 3D view is drawn again for it, unless `shown_frame` asks for the
  // frame it last drew, when that frame still shows the selection at the
  // view's size (the frame on the screen, read back without drawing it again).
  QImage snapshot(bool shown_frame = false);
  // For a caller that selects another entry straight after the start (the
  // screenshot's --select): the start shows the cars list without reading
  // its first car.
  void skip_first_car_load() { start_load_ = catalogue::SelectionLoad::facts_only; }

  // The window a box of the current action goes over: the active one of
  // the program's windows, this one when none of the others is.
  QWidget* box_parent();

  // Runs `handler`; an error escaping it is shown in the error box, and the
  // program goes on (the general error handler).
  void guarded(const std::function<void()>& handler);

 signals:
  // The first showing is done: the cars list is shown with its first entry
  // loaded, and the package named at start (if any) was installed.
  void startup_finished();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Anchored {
    QPointer<QWidget> widget;
    QRect designed;
    int anchors;
  };

  void build_skin_controls();
  void build_lists();
  void build_menu();
  // The 3D view in the panel, its GL context and GL state set up at once
  // (before the catalogue is loaded), and its wiring.
  void build_view();
  void build_web_panel();
  // Once the first frame of the start is on the screen (without a 3D view:
  // once the start is over), what the start did not need is made while
  // the program is idle.
  void after_first_frame();
  void make_deferred();
  void place(QWidget* widget, const QRect& designed, int anchors);
  ClickArea* add_click_area(const skin::DesignedArea& designed, Qt::CursorShape cursor = Qt::PointingHandCursor);
  void connect_handlers();

  // Handlers, named after the events they serve.
  void FormResize();
  void lay_out_controls();
  // The skin at the current size, and the window's shape from it.
  void compose_skin();
  void FormShow();
  void FormActivate();
  void carbuttonClick();
  void weapbuttonClick();
  void PaintBox3Click();
  void show_list(ListKind list, catalogue::SelectionLoad load = catalogue::SelectionLoad::everything);
  void box_carsClick(ListKind list, int row);
  void box_carsMouseDown(ListKind list, QPoint viewport_position);
  void inp_findChange(const QString& text);
  void btnloadlistClick();
  void installbtnClick();
  void browsbuttonClick();
  void browsbuttonDblClick();
  void helpbtnClick();
  void PopupMenu1Popup();
  void normalviewClick();
  void wireviewClick();
  void lodviewClick();
  void damagedviewClick();
  void Animate1Click();
  void Viewmodeldetails1Click();
  void Render1Click();
  void Manualcarinstaller1Click();
  void EditData1Click();
  void Createpackage1Click();
  void InstallTRQ1Click();
  void RestorebackupClick();
  void CreatebackupClick();
  void Switchgame1Click();
  void CompactarchiveClick();
  void dragdropfilesdropped(const std::vector<QString>& paths);
  void install_package_file(const QString& path);

  void on_list_shown();
  // The view mode and wireframe buttons show what is in effect.
  void show_view_mode();
  void on_selection_loaded(ListKind list);
  void on_access_lost(const QString& message);
  void end_program(int exit_code);

  // Window moving and resizing through the window system, or by hand where
  // it cannot (no window manager).
  // True when the window system took the drag over.
  bool begin_drag(QPoint global, bool resize);
  // The mouse wheel anywhere on the window and the numeric keypad's plus
  // and minus in any of its controls move the 3D view's camera. True when
  // the event is used up.
  bool forward_to_view(QObject* watched, QEvent* event);

  MainWindowServices services_;
  std::unique_ptr<TorqSession> session_;
  std::optional<std::string> package_;
  CompanionWindows* windows_ = nullptr;
  QTimer* deferred_timer_ = nullptr;
  std::unique_ptr<WindowPackageUi> package_ui_;

  std::map<QString, QImage> pictures_;
  QImage skin_;
  bool shaped_ = true;  // false: translucent background instead of a mask
  std::vector<Anchored> anchored_;

  QWidget* background_ = nullptr;
  QLabel* label_carname_ = nullptr;
  QLineEdit* inp_find_ = nullptr;
  ViewPanel* panel_opengl_ = nullptr;
  // Gone when another view replaces it in the panel.
  QPointer<ModelView> view_;
  WebPanel* findbox_ = nullptr;
  QMenu* PopupMenu1_ = nullptr;
  std::map<QString, ClickArea*> click_areas_;
  std::map<ListKind, EntryListModel*> models_;
  std::map<ListKind, EntryListView*> views_;

  bool first_show_done_ = false;
  catalogue::SelectionLoad start_load_ = catalogue::SelectionLoad::everything;
  bool ending_ = false;
  bool checking_game_ = false;

  enum class Drag { none, move, resize };
  Drag drag_ = Drag::none;
  // Where the left button went down on the skin, until it is released or
  // a drag starts.
  std::optional<QPoint> press_;
  bool press_on_grip_ = false;
  int drags_started_ = 0;
  QPoint drag_start_;
  QRect drag_geometry_;
};

}  // namespace torq::app
