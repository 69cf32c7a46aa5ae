/*
 * Builds and runs the program's frameless main window: a painted skin behind anchored controls
 * (caption, 3D view panel, search box, the three entry lists, painted click areas) and a pop-up
 * menu whose actions start the session's install, package, backup and archive operations. The
 * constructor builds everything in a fixed order once a game is found. The companion windows
 * arrive later through attach(), and the web panel and companion windows are made only after the
 * first frame. User input flows from Qt signals through guarded() into the *Click handlers, which
 * call TorqSession; the session's list_shown, selection_loaded and access_lost signals flow back
 * into the controls. The window moves and resizes itself by filtering mouse events on the
 * background, the caption and the size grip.
 */
#include "torq/app/windows/main_window.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "torq/app/entry_list_model.h"
#include "torq/packages/compression.h"
#include "torq/packages/package_summary.h"
#include "torq/app/options.h"
#include "torq/app/platform/dialogs.h"
#include "torq/app/platform/game_process.h"
#include "torq/app/progress_dialog.h"
#include "torq/app/view/model_view.h"
#include "torq/app/windows/about_window.h"
#include "torq/app/windows/click_area.h"
#include "torq/app/windows/companion_windows.h"
#include "torq/app/windows/data_editor_window.h"
#include "torq/app/windows/info_window.h"
#include "torq/app/windows/installer_window.h"
#include "torq/app/windows/entry_list_view.h"
#include "torq/app/windows/skin.h"
#include "torq/app/windows/skin_layout.h"
#include "torq/app/windows/textinput_window.h"
#include "torq/app/windows/view_panel.h"
#include "torq/app/windows/web_panel.h"
#include "torq/app/windows/window_rules.h"

namespace torq::app {

namespace {

// The background: paints the composed skin and lies behind every control.
class SkinBackground : public QWidget {
 public:
  // Holds a reference, not a copy, so each repaint draws whatever image the window's
  // compose_skin() last stored there.
  SkinBackground(QWidget* parent, const QImage& image) : QWidget(parent), image_(image) {
    setObjectName(QStringLiteral("background"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Source mode copies the skin's alpha as it is, so transparent cut-out pixels stay transparent
    // instead of blending over what lies beneath.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image_);
  }

 private:
  const QImage& image_;
};

// One pop-up menu entry; name becomes the action's object name, which menu_item() and
// connect_handlers() look up.
struct MenuItem {
  const char* name;
  const char* caption;  // nullptr: separator
  int picture;          // -1: none
  bool visible;
};

// Order here is the menu's order; entries with visible false are built but hidden, and picture N
// is read from ":/menu/N.png".
constexpr MenuItem kMenuItems[] = {
    {"Animate1", "Animate!", 7, true},
    {"N4", nullptr, -1, true},
    {"Manualcarinstaller1", "Manual mod installer", 2, true},
    {"Viewmodeldetails1", "View model details", 0, true},
    {"N2", nullptr, -1, true},
    {"EditData1", "Edit Data...", -1, false},
    {"Render1", "Render", 1, false},
    {"N1", nullptr, -1, false},
    {"Createpackage1", "Create TRQ package", 3, true},
    {"InstallTRQ1", "Install a car package", 4, true},
    {"N3", nullptr, -1, true},
    {"Restorebackup", "Restore from backup", 5, true},
    {"Createbackup", "Create backup", 6, true},
    {"N5", nullptr, -1, true},
    {"Switchgame1", "Switch game\u2026", -1, true},
    {"Compactarchive", "Compact archive\u2026", 8, true},
};

constexpr const char* kPictureFilter = "Bitmap|*.bmp";

// The picture export's dialogs through the program's dialogs.
class ExportDialogs : public PictureExportDialogs {
 public:
  explicit ExportDialogs(Dialogs& dialogs) : dialogs_(dialogs) {}
  std::optional<QString> save_picture(QWidget* parent, const QString& suggested) override {
    // The chosen path, or no value when the dialog is cancelled, straight from the program's save
    // dialog with the bitmap filter.
    return dialogs_.save_file(parent, QString::fromLatin1(kPictureFilter), suggested);
  }
  void report_failure(QWidget* parent, const QString& text) override { dialogs_.error(parent, text); }

 private:
  Dialogs& dialogs_;
};

// What each painted button does, for Tab and screen readers; the size
// grip has none and is not reached with Tab.
QString area_caption(const QString& name) {
  // Built once on first use; a name without an entry, such as the size grip's, gets an empty
  // caption.
  static const std::map<QString, const char*> captions = {
      {QStringLiteral("reloadbtn"), "Reload lists"},  {QStringLiteral("installbtn"), "Install menu"},
      {QStringLiteral("helpbtn"), "About TORQ"},      {QStringLiteral("totaskbarbtn"), "Minimise"},
      {QStringLiteral("closebtn"), "Close TORQ"},     {QStringLiteral("boxgearloftlink"), "Mod site"},
      {QStringLiteral("carbutton"), "Cars"},          {QStringLiteral("weapbutton"), "Weapons"},
      {QStringLiteral("browsbutton"), "Web panel"},   {QStringLiteral("PaintBox3"), "Pedestrians"},
      {QStringLiteral("normalview"), "Normal view"},  {QStringLiteral("wireview"), "Wireframe"},
      {QStringLiteral("lodview"), "Low detail view"}, {QStringLiteral("damagedview"), "Damaged view"},
  };
  const auto it = captions.find(name);
  return it == captions.end() ? QString() : QString::fromLatin1(it->second);
}

// "FILE is damaged or incomplete", then what the reader found.
QString damaged_package_text(const QString& path, const QString& reason) {
  // The path is shown with the platform's separators, and "\r" puts the reader's reason on a
  // second line, e.g. "C:\a.trq is damaged or incomplete.\rbad header".
  return QStringLiteral("%1 is damaged or incomplete.\r%2").arg(QDir::toNativeSeparators(path), reason);
}

// The heading, then each note on its own "\r"-separated line; with no notes the heading alone
// comes back.
QString notes_text(const QString& heading, const std::vector<std::string>& notes) {
  QString text = heading;
  for (const std::string& note : notes) text += QStringLiteral("\r") + QString::fromStdString(note);
  return text;
}

}  // namespace

MainWindow::MainWindow(MainWindowServices services, const fs::path& game_folder, const fs::path& temp_folder,
                       std::optional<std::string> package)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      services_(std::move(services)),
      package_(std::move(package)) {
  setObjectName(QStringLiteral("wnd_torq"));
  setWindowTitle(QString::fromLatin1(kProgramTitle));

  // The game beside the program; without one nothing else happens and no
  // game file is read.
  const GameFolder game(game_folder);
  // On this early return no controls, session or menu are built; the window stays an empty frame.
  if (game.detect_game_kind() == kNoGame) {
    services_.dialogs->error(QString::fromLatin1(kNoGameMessage));
    return;
  }

  // The window starts at its designed size, grown to at least the minimum in each direction.
  setMinimumSize(skin::kMinimumSize);
  resize(skin::kDesignedSize.expandedTo(skin::kMinimumSize));
  setAcceptDrops(true);
  // Where the window system cannot shape windows, the cut-out pixels are
  // left transparent instead.
  shaped_ = !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
  if (!shaped_) setAttribute(Qt::WA_TranslucentBackground);

  // Pictures come before the skin controls, and the session before the lists, menu and handlers,
  // since each later step uses what the earlier one made.
  pictures_ = skin::load_pictures();
  build_skin_controls();
  session_ = std::make_unique<TorqSession>(game, temp_folder);
  session_->set_wheel_warning(
      [this](const std::string& text) { services_.dialogs->error(box_parent(), QString::fromStdString(text)); });
  // Parented to the window, so Qt deletes it with the window.
  new ProgressDialog(session_->jobs(), this);
  build_lists();
  build_menu();
  connect_handlers();
  // Made first but lowered only now, after every other control exists, so it lies under all of
  // them.
  background_->lower();
  // The skin is composed when the window first gets its size, as it is
  // shown (a showing starts with the resize event of the size given here
  // or later): composing it now would be done again at the showing.
  lay_out_controls();
  build_view();
  // The first list load goes through guarded(), so a failure is shown as an error box rather than
  // ending the constructor.
  guarded([this] { btnloadlistClick(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::attach(CompanionWindows& windows) {
  windows_ = &windows;
  // The text-input window is fetched through a lambda each time it is wanted, not stored, and
  // dialogs open in the game's root folder.
  package_ui_ = std::make_unique<WindowPackageUi>(
      *services_.dialogs, [&windows]() -> TextInputWindow& { return windows.textinput(); }, this,
      QString::fromStdString(session_->game().root().string()));
  windows.installer_made = [this](InstallerWindow& installer) {
    // The installer checks for a running game whenever it becomes active.
    connect(&installer, &InstallerWindow::activated, this, &MainWindow::FormActivate);
  };
  windows.info_made = [this](InfoWindow& info) {
    // Without a 3D view there is nothing to feed the details window, so it is left unconnected.
    if (view_ == nullptr) return;
    connect(view_, &ModelView::counters_changed, &info, &InfoWindow::show_counters);
    connect(view_, &ModelView::show_mode_changed, &info, &InfoWindow::show_show_mode);
    // The counters of the frames drawn before the window was made.
    if (!view_->counter_caption().isEmpty()) info.show_counters(view_->counter_caption());
  };
}

void MainWindow::after_first_frame() {
  // A timer rather than a queued call: it runs once the events of that
  // frame are handled, and not at all when the program ends on that frame
  // (the screenshot).
  deferred_timer_ = new QTimer(this);
  deferred_timer_->setSingleShot(true);
  // The deferred work runs through guarded(), so its errors become error boxes.
  connect(deferred_timer_, &QTimer::timeout, this, [this] { guarded([this] { make_deferred(); }); });
  if (view_ != nullptr) {
    // The single-shot connection fires on the first swapped frame only; start() with no argument
    // uses the timer's interval, which is zero here.
    connect(view_, &QOpenGLWidget::frameSwapped, deferred_timer_, qOverload<>(&QTimer::start),
            Qt::SingleShotConnection);
  } else {
    deferred_timer_->start(0);
  }
}

void MainWindow::make_deferred() {
  build_web_panel();
  // The companion windows are made only when attach() has run; otherwise just the web panel is
  // built.
  if (windows_ != nullptr) windows_->make_all();
}

void MainWindow::build_view() {
  // Without OpenGL the panel keeps its caption; the rest of the program
  // works as before.
  if (!ModelView::gl_available()) return;
  view_ = new ModelView(session_->state(), session_->viewer());
  view_->setObjectName(QStringLiteral("modelview"));
  panel_opengl_->set_view(view_);
  view_->set_export_dialogs(std::make_shared<ExportDialogs>(*services_.dialogs));
  // The GL context and state come before the first load: how dictionaries
  // are decoded depends on what the context takes.
  view_->initialize_now();
  // Told after initialize_now(), because the view only knows what compressed formats the context
  // takes once it is initialised.
  session_->set_compressed_textures(view_->compressed_textures());

  connect(session_.get(), &TorqSession::selection_loaded, view_, &ModelView::selection_loaded);
  connect(session_.get(), &TorqSession::lists_refilled, view_, &ModelView::catalogue_reloaded);
  connect(view_, &ModelView::details_requested, this, [this] { guarded([this] { Viewmodeldetails1Click(); }); });
  connect(view_, &ModelView::context_menu_requested, this,
          [this](QPoint global) { guarded([this, global] { popup_menu_at(global); }); });
  // The wheel and the keypad act anywhere on the window.
  qApp->installEventFilter(this);
  show_view_mode();
}

// ------------------------------------------------------------------ layout

void MainWindow::place(QWidget* widget, const QRect& designed, int anchors) {
  // Kept so lay_out_controls() can place the widget again from its designed rectangle on every
  // resize.
  anchored_.push_back({widget, designed, anchors});
  widget->setGeometry(skin::anchored(designed, anchors, size()));
}

ClickArea* MainWindow::add_click_area(const skin::DesignedArea& designed, Qt::CursorShape cursor) {
  const QString name = QString::fromLatin1(designed.name);
  auto* area = new ClickArea(name, area_caption(name), this, cursor);
  place(area, designed.rect, designed.anchors);
  // Registered by name: connect_handlers(), on_list_shown() and the rest find their areas through
  // click_area() by this name.
  click_areas_[name] = area;
  return area;
}

void MainWindow::build_skin_controls() {
  background_ = new SkinBackground(this, skin_);
  background_->installEventFilter(this);

  label_carname_ = new QLabel(QString::fromLatin1(kInitialCaption), this);
  label_carname_->setObjectName(QStringLiteral("label_carname"));
  // The caption uses bold 19-pixel Tahoma in white, vertically centred at the left of its area.
  QFont caption_font(QStringLiteral("Tahoma"));
  caption_font.setPixelSize(19);
  caption_font.setBold(true);
  label_carname_->setFont(caption_font);
  QPalette caption_palette = label_carname_->palette();
  caption_palette.setColor(QPalette::WindowText, Qt::white);
  label_carname_->setPalette(caption_palette);
  label_carname_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The filter lets a press on the caption drag the window, like one on the background.
  label_carname_->installEventFilter(this);
  place(label_carname_, skin::kCaption.rect, skin::kCaption.anchors);

  panel_opengl_ = new ViewPanel(this);
  place(panel_opengl_, skin::kViewPanel.rect, skin::kViewPanel.anchors);

  inp_find_ = new QLineEdit(this);
  inp_find_->setObjectName(QStringLiteral("inp_find"));
  inp_find_->setFrame(false);
  inp_find_->setPlaceholderText(QStringLiteral("Search"));
  QFont search_font(QStringLiteral("Tahoma"));
  search_font.setPixelSize(12);
  inp_find_->setFont(search_font);
  QPalette search_palette = inp_find_->palette();
  // A dark base colour under the frameless box.
  search_palette.setColor(QPalette::Base, QColor(33, 39, 47));
  inp_find_->setPalette(search_palette);
  inp_find_->setTextMargins(3, 0, 3, 0);
  place(inp_find_, skin::kSearchBox.rect, skin::kSearchBox.anchors);

  // In this order, so that where two areas overlap the later one is on top.
  for (const skin::DesignedArea& top : skin::kTopButtons) add_click_area(top);
  // A single click on the install button waits to see whether a double click follows: single opens
  // the menu, double opens the manual installer.
  click_area(QStringLiteral("installbtn"))->set_click_waits_for_double_click(true);
  add_click_area(skin::kSiteLink);
  for (const skin::DesignedArea& side : skin::kSideButtons) add_click_area(side);
  ClickArea* peds = add_click_area(skin::kPedsButton);
  peds->set_picture(QImage(QStringLiteral(":/skin/peds.png")));
  // The pedestrians button stays hidden until the web-panel button is double-clicked.
  peds->hide();
  for (const skin::DesignedArea& mode : skin::kViewButtons) add_click_area(mode);
  ClickArea* grip = add_click_area(skin::kSizeGrip, Qt::SizeFDiagCursor);
  // Filtered so that a drag from the grip resizes the window instead of moving it.
  grip->installEventFilter(this);
}

void MainWindow::build_web_panel() {
  // Built at most once; later calls, from web_panel() or the web button, reuse the first panel.
  if (findbox_ != nullptr) return;
  findbox_ = new WebPanel(this);
  findbox_->hide();
  // Shares the 3D panel's designed rectangle and anchors, so the two swap in the same place.
  place(findbox_, skin::kViewPanel.rect, skin::kViewPanel.anchors);
  // In its place among the controls: over the 3D panel, under the search
  // box and the click areas.
  findbox_->stackUnder(inp_find_);
}

WebPanel* MainWindow::web_panel() {
  build_web_panel();
  return findbox_;
}

void MainWindow::build_lists() {
  // Each list's kind, designed place and font size; the car list uses 12-pixel text and the other
  // two 13.
  const struct {
    ListKind kind;
    const skin::DesignedControl& designed;
    int font_pixels;
  } lists[] = {
      {ListKind::cars, skin::kLists[0], 12},
      {ListKind::weap, skin::kLists[1], 13},
      {ListKind::peds, skin::kLists[2], 13},
  };
  for (const auto& l : lists) {
    auto* model = new EntryListModel(*session_, l.kind, this);
    auto* view = new EntryListView(QString::fromLatin1(l.designed.name), *model, l.font_pixels, this);
    place(view, l.designed.rect, l.designed.anchors);
    // Only the car list is visible at start; on_list_shown() changes visibility later.
    view->setVisible(l.kind == ListKind::cars);
    models_[l.kind] = model;
    views_[l.kind] = view;
  }
}

void MainWindow::build_menu() {
  PopupMenu1_ = new QMenu(this);
  PopupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
  for (const MenuItem& item : kMenuItems) {
    QAction* action =
        item.caption == nullptr ? PopupMenu1_->addSeparator() : PopupMenu1_->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    if (item.picture >= 0) {
      // Given at its size, the picture is read when the menu is first
      // drawn, not at the start.
      QIcon picture;
      const QSize size(skin::kMenuPictureSize, skin::kMenuPictureSize);
      // The picture's size is given with its file, so Qt can wait until it is first drawn before
      // reading it.
      picture.addFile(QStringLiteral(":/menu/%1.png").arg(item.picture), size);
      action->setIcon(picture);
    }
    action->setVisible(item.visible);
  }
  // Enabled only when the services provide a game switcher.
  menu_item(QStringLiteral("Switchgame1"))->setEnabled(static_cast<bool>(services_.switch_game));
}

// at() throws for a kind with no view; build_lists() makes all three kinds.
EntryListView* MainWindow::list_view(ListKind list) const { return views_.at(list); }

ClickArea* MainWindow::click_area(const QString& name) const {
  // nullptr when no area of that name was added.
  const auto it = click_areas_.find(name);
  return it == click_areas_.end() ? nullptr : it->second;
}

QAction* MainWindow::menu_item(const QString& name) const {
  // A linear search by object name over the menu's actions, separators included; nullptr when no
  // action matches.
  for (QAction* action : PopupMenu1_->actions()) {
    if (action->objectName() == name) return action;
  }
  return nullptr;
}

// ------------------------------------------------------------------ wiring

QWidget* MainWindow::box_parent() {
  // The action came from the window the player is using: the installer or
  // the details window when one of them is active, this one otherwise.
  QWidget* active = QApplication::activeWindow();
  // Before attach() there are no companion windows, so dialogs go over the main window.
  if (windows_ == nullptr) return this;
  for (QWidget* own :
       {static_cast<QWidget*>(windows_->installer_if_made()), static_cast<QWidget*>(windows_->info_if_made()),
        static_cast<QWidget*>(windows_->about_if_made()), static_cast<QWidget*>(windows_->dataed_if_made())}) {
    // A companion counts only when it is both the active window and visible; a hidden or inactive
    // one never parents the box.
    if (own != nullptr && own == active && own->isVisible()) return own;
  }
  return this;
}

// Every user-driven handler runs through here, so no exception leaves a handler into Qt's event
// loop; the error box goes over whichever window box_parent() picks.
void MainWindow::guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    services_.dialogs->error(box_parent(), QString::fromStdString(e.what()));
  } catch (...) {
    services_.dialogs->error(box_parent(), QStringLiteral("An unknown error occurred."));
  }
}

void MainWindow::connect_handlers() {
  // Connects a click area's click to a member handler, wrapped in guarded().
  const auto on_click = [this](const char* name, void (MainWindow::*handler)()) {
    connect(click_area(QString::fromLatin1(name)), &ClickArea::clicked, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  };
  const auto on_double_click = [this](const char* name, void (MainWindow::*handler)()) {
    connect(click_area(QString::fromLatin1(name)), &ClickArea::double_clicked, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  };
  // Each name must match a click area added in build_skin_controls().
  on_click("reloadbtn", &MainWindow::btnloadlistClick);
  on_click("installbtn", &MainWindow::installbtnClick);
  on_double_click("installbtn", &MainWindow::Manualcarinstaller1Click);
  on_click("helpbtn", &MainWindow::helpbtnClick);
  on_click("carbutton", &MainWindow::carbuttonClick);
  on_click("weapbutton", &MainWindow::weapbuttonClick);
  on_click("PaintBox3", &MainWindow::PaintBox3Click);
  on_click("browsbutton", &MainWindow::browsbuttonClick);
  on_double_click("browsbutton", &MainWindow::browsbuttonDblClick);
  // Minimise and close run without guarded(), as neither calls into the session.
  connect(click_area(QStringLiteral("totaskbarbtn")), &ClickArea::clicked, this, [this] { showMinimized(); });
  connect(click_area(QStringLiteral("closebtn")), &ClickArea::clicked, this, [this] { end_program(kExitOk); });
  connect(click_area(QStringLiteral("boxgearloftlink")), &ClickArea::clicked, this,
          [this] { guarded([this] { services_.open_url(QString::fromLatin1(kModSiteUrl)); }); });
  on_click("normalview", &MainWindow::normalviewClick);
  on_click("wireview", &MainWindow::wireviewClick);
  on_click("lodview", &MainWindow::lodviewClick);
  on_click("damagedview", &MainWindow::damagedviewClick);

  // The kind is copied into a local so the lambdas capture a plain value rather than the
  // structured binding.
  for (const auto& [kind, view] : views_) {
    const ListKind list = kind;
    connect(view, &EntryListView::entry_clicked, this,
            [this, list](int row) { guarded([this, list, row] { box_carsClick(list, row); }); });
    // The pedestrian list has no right-press handler, so right-pressing it neither selects an
    // entry nor opens the menu.
    if (list != ListKind::peds) {
      connect(view, &EntryListView::right_pressed, this,
              [this, list](QPoint pos) { guarded([this, list, pos] { box_carsMouseDown(list, pos); }); });
    }
  }
  connect(inp_find_, &QLineEdit::textChanged, this,
          [this](const QString& text) { guarded([this, &text] { inp_findChange(text); }); });

  // Before each showing of the menu, PopupMenu1Popup() updates which backup entries are enabled.
  connect(PopupMenu1_, &QMenu::aboutToShow, this, [this] { guarded([this] { PopupMenu1Popup(); }); });
  const auto on_item = [this](const char* name, void (MainWindow::*handler)()) {
    connect(menu_item(QString::fromLatin1(name)), &QAction::triggered, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  };
  on_item("Animate1", &MainWindow::Animate1Click);
  on_item("Viewmodeldetails1", &MainWindow::Viewmodeldetails1Click);
  on_item("Render1", &MainWindow::Render1Click);
  on_item("Manualcarinstaller1", &MainWindow::Manualcarinstaller1Click);
  on_item("EditData1", &MainWindow::EditData1Click);
  on_item("Createpackage1", &MainWindow::Createpackage1Click);
  on_item("InstallTRQ1", &MainWindow::InstallTRQ1Click);
  on_item("Restorebackup", &MainWindow::RestorebackupClick);
  on_item("Createbackup", &MainWindow::CreatebackupClick);
  on_item("Switchgame1", &MainWindow::Switchgame1Click);
  on_item("Compactarchive", &MainWindow::CompactarchiveClick);

  // The session reports back through these three signals; the window never polls it.
  connect(session_.get(), &TorqSession::list_shown, this, &MainWindow::on_list_shown);
  connect(session_.get(), &TorqSession::selection_loaded, this, &MainWindow::on_selection_loaded);
  connect(session_.get(), &TorqSession::access_lost, this, &MainWindow::on_access_lost);
}

// ------------------------------------------------------------------ window events

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Before start-up has finished, resizes only move the geometry; the skin is not composed or laid
  // out again.
  if (started()) FormResize();
}

void MainWindow::FormResize() {
  lay_out_controls();
  compose_skin();
}

void MainWindow::lay_out_controls() {
  // Each widget is placed from its designed rectangle and anchors for the current size; an entry
  // whose widget is gone is skipped.
  for (const Anchored& a : anchored_) {
    if (a.widget) a.widget->setGeometry(skin::anchored(a.designed, a.anchors, size()));
  }
  background_->setGeometry(rect());
}

void MainWindow::compose_skin() {
  const QImage composed = skin::compose(size(), pictures_);
  // Shaped windows get a mask from the composed skin; elsewhere the cut-out pixels are made
  // transparent and the translucent background shows them.
  if (shaped_) {
    skin_ = composed;
    setMask(skin::shape(composed));
  } else {
    skin_ = skin::with_cut_out_transparent(composed);
  }
  background_->update();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs only on the first showing after start-up; later showings, such as after a minimise, do
  // nothing here.
  if (first_show_done_ || !started()) return;
  first_show_done_ = true;
  centre_on_screen(*this);
  FormShow();
}

void MainWindow::FormShow() {
  // The car list is shown first, with the selection load the window was started with.
  guarded([this] { show_list(ListKind::cars, start_load_); });
  // Without the archive no model can be shown: said once here, while each
  // selection says it in the view.
  const std::string archive = catalogue::archive_problem(session_->state(), session_->game());
  // No warning when the program is already ending.
  if (!archive.empty() && !ending_) {
    services_.dialogs->warning(this, QString::fromStdString(archive) +
                                         QStringLiteral(".\rThe lists are loaded, but no model can be shown until "
                                                        "the archive is back in the game folder."));
  }
  // The package is installed once the window is on the screen, so that the
  // description window comes up over it.
  QTimer::singleShot(0, this, [this] {
    // The program may have been told to end before this runs; then no package is installed and
    // startup_finished is not emitted.
    if (ending_) return;
    if (package_) {
      std::error_code ec;
      // The error_code overload reports a bad path through ec instead of throwing, so a missing or
      // non-file path skips the install.
      if (fs::is_regular_file(fs::path(*package_), ec)) {
        guarded([this] { install_package_file(QString::fromStdString(*package_)); });
      }
    }
    // Emitted whether or not a package was installed, and before the deferred work is scheduled.
    emit startup_finished();
    after_first_frame();
  });
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Only a change that leaves this window active starts the running-game check.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void MainWindow::FormActivate() {
  // checking_game_ stops an activation that arrives while the check or its error box is running
  // from starting a second check; a missing probe disables the check.
  if (!started() || ending_ || checking_game_ || services_.probe == nullptr) return;
  checking_game_ = true;
  const bool running = services_.probe->game_running();
  if (running) {
    services_.dialogs->error(box_parent(), QString::fromLatin1(kGameRunningMessage));
    // A running game ends the program with the failure code right after the error box.
    end_program(kExitFailed);
  }
  checking_game_ = false;
}

void MainWindow::end_program(int exit_code) {
  // ending_ is set first, so handlers that check it (activation, access lost, the start-up timer)
  // do nothing afterwards.
  ending_ = true;
  if (services_.terminate) services_.terminate(exit_code);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only URL drags are accepted, and only after start-up.
  if (started() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const std::vector<QString> paths = dropped_files(*event->mimeData());
  // The drop is accepted even when it carries no usable file.
  event->acceptProposedAction();
  if (paths.empty()) return;
  // Only the first dropped file is installed; the empty check above is what makes front() valid
  // there.
  guarded([this, &paths] { dragdropfilesdropped(paths); });
}

bool MainWindow::forward_to_view(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // The view takes its own wheel and keys; other windows keep theirs.
  if (widget == nullptr || widget == view_ || widget->window() != this) return false;
  if (event->type() == QEvent::Wheel) {
    // Lists (and the web panel) scroll with the wheel; only the view and
    // the bare skin around it zoom.
    // Judged by what is under the pointer, so that a list at the end of
    // its scrolling, which passes the wheel on to the window, does not
    // zoom either.
    auto* wheel = static_cast<QWheelEvent*>(event);
    QWidget* under = QApplication::widgetAt(wheel->globalPosition().toPoint());
    // Walks from the widget under the pointer up to the window; e.g. a wheel over a list's
    // viewport meets the list's scroll area and is left alone, while one over the bare skin
    // reaches the window and zooms.
    for (QWidget* w = under != nullptr ? under : widget; w != nullptr && w != this; w = w->parentWidget()) {
      if (w == view_ || qobject_cast<QAbstractScrollArea*>(w) != nullptr || w == findbox_) return false;
    }
    // Only the vertical wheel delta is used for zooming.
    view_->wheel_zoom(wheel->angleDelta().y());
    wheel->accept();
    return true;
  }
  // A key goes to the focus widget (or the window when none has the
  // focus), and is looked at only there, not again as it travels up to the
  // parents. Keypad plus and minus zoom and go no further: they never type
  // into the search box.
  const QWidget* focus = QApplication::focusWidget();
  // Only the focus widget's copy of a key is handled, so a key passed up to parents is not zoomed
  // twice; keypad_zoom() says whether it took the key.
  if (widget == focus || (focus == nullptr && widget == this))
    return view_->keypad_zoom(*static_cast<QKeyEvent*>(event));
  return false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // With a view, every wheel and key press in the application takes this path; without one they
  // pass through untouched.
  if (view_ != nullptr && (event->type() == QEvent::Wheel || event->type() == QEvent::KeyPress)) {
    return forward_to_view(watched, event);
  }
  const bool grip = watched == click_area(QStringLiteral("sizegrip"));
  // Mouse handling below is only for the background, the caption label and the size grip.
  if (watched != background_ && watched != label_carname_ && !grip) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      // The move or resize starts once the pointer has moved a little with
      // the button held: a quick click leaves the window where it is (some
      // window managers keep a system move running after the release).
      press_ = mouse->globalPosition().toPoint();
      press_on_grip_ = grip;
      // A press on the background or caption is consumed here; a press on the grip goes on to the
      // grip itself.
      return !grip;
    }
    case QEvent::MouseMove: {
      const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      // A drag starts once the pointer has moved at least the platform's drag distance, measured
      // as x plus y, with the left button still held.
      if (drag_ == Drag::none && press_ && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) &&
          (global - *press_).manhattanLength() >= QApplication::startDragDistance()) {
        const QPoint start = *press_;
        // The press is cleared so that one press starts at most one drag.
        press_.reset();
        // When the window system took the move or resize, the event is consumed and no manual drag
        // follows.
        if (begin_drag(start, press_on_grip_)) return true;
      }
      if (drag_ == Drag::none) break;
      const QPoint delta = global - drag_start_;
      if (drag_ == Drag::move) {
        // The manual move keeps the window's offset from the press point: geometry at press plus
        // the pointer's travel.
        move(drag_geometry_.topLeft() + delta);
      } else {
        // The manual resize adds the travel to the size at press and grows it to the minimum, e.g.
        // 800x600 with a travel of (50, -700) gives 850x-100, which becomes 850 by the minimum
        // height.
        resize((drag_geometry_.size() + QSize(delta.x(), delta.y())).expandedTo(minimumSize()));
      }
      return true;
    }
    case QEvent::MouseButtonRelease:
      // Any release ends both a pending press and a manual drag.
      press_.reset();
      drag_ = Drag::none;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

bool MainWindow::begin_drag(QPoint global, bool resize) {
  // Counts every attempt, whether the system or the window carries it out.
  drags_started_++;
  QWindow* window = windowHandle();
  // A system resize is asked for from the bottom-right corner; with no native window handle
  // neither system call is tried.
  const bool by_system = window != nullptr && (resize ? window->startSystemResize(Qt::RightEdge | Qt::BottomEdge)
                                                      : window->startSystemMove());
  if (by_system) return true;
  drag_ = resize ? Drag::resize : Drag::move;
  drag_start_ = global;
  drag_geometry_ = geometry();
  // False means manual dragging; the caller's move event then goes on to the manual branch at
  // once, so the window jumps by the travel already made past the threshold.
  return false;
}

QImage MainWindow::snapshot(bool shown_frame) {
  // The skin is composed again when the window's size has changed since the last composition, so
  // the mask matches the grab.
  if (skin_.size() != size()) compose_skin();
  if (view_ != nullptr) view_->reuse_drawn_frame(shown_frame);
  // The view is told to reuse its drawn frame only for the grab, then set back.
  QImage shot = grab().toImage().convertToFormat(QImage::Format_ARGB32);
  if (view_ != nullptr) view_->reuse_drawn_frame(false);
  // Scaled to the grab's size, as the grab may be larger than the window on high-density screens.
  const QImage shape = skin_.scaled(shot.size());
  for (int y = 0; y < shot.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(shot.scanLine(y));
    const auto* skin_row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x) {
      // Any pixel where the skin is the cut-out colour, whatever its alpha, or fully transparent
      // becomes transparent black in the snapshot.
      if ((skin_row[x] | 0xFF000000u) == skin::kCutOut || qAlpha(skin_row[x]) == 0) row[x] = 0;
    }
  }
  return shot;
}

// ------------------------------------------------------------------ lists

void MainWindow::carbuttonClick() { show_list(ListKind::cars); }
void MainWindow::weapbuttonClick() { show_list(ListKind::weap); }
void MainWindow::PaintBox3Click() { show_list(ListKind::peds); }

void MainWindow::show_list(ListKind list, catalogue::SelectionLoad load) {
  session_->show_list(list, load);
  // The shown list takes the keyboard focus.
  views_.at(list)->setFocus(Qt::OtherFocusReason);
}

void MainWindow::box_carsClick(ListKind list, int row) { session_->click_entry(list, row); }

void MainWindow::box_carsMouseDown(ListKind list, QPoint viewport_position) {
  EntryListView* view = views_.at(list);
  // Below the last entry nothing is selected, and nothing is loaded.
  session_->click_entry(list, view->row_at(viewport_position));
  popup_menu_at(view->viewport()->mapToGlobal(viewport_position));
}

void MainWindow::inp_findChange(const QString& text) {
  // Cars are searched when the car list is shown; with weapons or pedestrians shown the weapon
  // list is searched.
  const ListKind searched = session_->state().selection.shows(ListKind::cars) ? ListKind::cars : ListKind::weap;
  const catalogue::SelectionResult result = session_->find_in_list(text);
  // A search that finds nothing says so in the list it searched.
  const bool no_hit = !text.isEmpty() && result.status == catalogue::SelectionStatus::no_entry;
  for (const auto& [kind, view] : views_) {
    // Only the searched list shows the notice; every other list's notice is cleared.
    view->set_notice(no_hit && kind == searched ? QStringLiteral("No model name contains \"%1\"").arg(text)
                                                : QString());
  }
}

void MainWindow::on_list_shown() {
  // Each list is visible exactly when the session's selection shows it, and its side button is
  // drawn active to match.
  for (const auto& [kind, view] : views_) view->setVisible(session_->state().selection.shows(kind));
  const catalogue::Selection& selection = session_->state().selection;
  click_area(QStringLiteral("carbutton"))->set_active(selection.shows(ListKind::cars));
  click_area(QStringLiteral("weapbutton"))->set_active(selection.shows(ListKind::weap));
  click_area(QStringLiteral("PaintBox3"))->set_active(selection.shows(ListKind::peds));
}

void MainWindow::show_view_mode() {
  if (view_ == nullptr) return;
  const render::ViewerState& viewer = session_->viewer();
  click_area(QStringLiteral("normalview"))->set_active(viewer.view_mode == render::kViewNormal);
  click_area(QStringLiteral("lodview"))->set_active(viewer.view_mode == render::kViewLowDetail);
  click_area(QStringLiteral("damagedview"))->set_active(viewer.view_mode == render::kViewDamaged);
  // Wireframe lights up independently of the normal, low-detail and damaged modes.
  click_area(QStringLiteral("wireview"))->set_active(viewer.wireframe);
}

void MainWindow::on_selection_loaded(ListKind list) {
  const std::string caption = session_->state().selection.caption();
  // An empty caption puts the initial caption back.
  label_carname_->setText(caption.empty() ? QString::fromLatin1(kInitialCaption) : QString::fromStdString(caption));
  views_.at(list)->show_selected();
}

void MainWindow::on_access_lost(const QString& message) {
  // Reported once: after the first loss the program is ending and later losses are ignored.
  if (ending_) return;
  services_.dialogs->error(box_parent(), message);
  end_program(kExitFailed);
}

void MainWindow::btnloadlistClick() { session_->reload(); }

// ------------------------------------------------------------------ side actions

void MainWindow::installbtnClick() {
  const QWidget* button = click_area(QStringLiteral("installbtn"));
  // The menu opens under the button's bottom-left corner, mapped from window to screen
  // coordinates.
  popup_menu_at(mapToGlobal(QPoint(button->x(), button->y() + button->height())));
}

void MainWindow::popup_menu_at(QPoint global_position) { PopupMenu1_->popup(global_position); }

void MainWindow::browsbuttonClick() {
  build_web_panel();
  findbox_->setVisible(!findbox_->isVisible());
  // The 3D panel is visible exactly when the web panel is hidden.
  panel_opengl_->setVisible(!findbox_->isVisible());
}

void MainWindow::browsbuttonDblClick() { click_area(QStringLiteral("PaintBox3"))->show(); }

void MainWindow::helpbtnClick() {
  if (windows_ != nullptr) windows_->about().showabout(program_about_texts());
}

// ------------------------------------------------------------------ pop-up menu

void MainWindow::PopupMenu1Popup() {
  // Read each time the menu opens, so the backup entries follow the session's current state.
  const install::BackupMenu states = session_->backup_menu();
  menu_item(QStringLiteral("Restorebackup"))->setEnabled(states.restore_enabled);
  menu_item(QStringLiteral("Createbackup"))->setEnabled(states.create_enabled);
}

void MainWindow::normalviewClick() {
  if (view_ != nullptr) view_->normal_view();
  // The buttons are updated even without a view, from the session's viewer state.
  show_view_mode();
}

void MainWindow::wireviewClick() {
  if (view_ != nullptr) view_->toggle_wireframe();
  show_view_mode();
}

void MainWindow::lodviewClick() {
  if (view_ != nullptr) view_->lod_view();
  show_view_mode();
}

void MainWindow::damagedviewClick() {
  if (view_ != nullptr) view_->damaged_view();
  show_view_mode();
}

void MainWindow::Animate1Click() {
  if (view_ != nullptr) view_->animate();
}

void MainWindow::Viewmodeldetails1Click() {
  if (windows_ == nullptr) return;
  InfoWindow& info = windows_->info();
  info.show();
  info.raise();
  info.activateWindow();
}

void MainWindow::Render1Click() {
  if (view_ != nullptr) view_->render_picture();
}

void MainWindow::Manualcarinstaller1Click() {
  // The session's installer fields are cleared even when there is no installer window to show.
  session_->clear_installer();
  if (windows_ == nullptr) return;
  InstallerWindow& installer = windows_->installer();
  installer.show();
  installer.raise();
  installer.activateWindow();
}

void MainWindow::EditData1Click() {
  if (windows_ != nullptr) windows_->dataed().show();
}

void MainWindow::Createpackage1Click() {
  const install::CreateResult result = session_->create_package(*package_ui_);
  using Status = install::CreateResult::Status;
  // A missing selection and a package written with left-out parts get a message here; any other
  // status says nothing in this method.
  if (result.status == Status::no_selection) {
    services_.dialogs->message(this, QStringLiteral("Select a car or weapon in the list first."));
  } else if (result.status == Status::written && !result.notes.empty()) {
    services_.dialogs->message(this, notes_text(QStringLiteral("The package was written without:"), result.notes));
  }
}

void MainWindow::InstallTRQ1Click() {
  // The open dialog starts in the game's root folder; cancelling it installs nothing.
  const std::optional<QString> chosen = services_.dialogs->open_file(
      this, QString::fromLatin1(kPackageFilter), QString::fromStdString(session_->game().root().string()));
  if (chosen) install_package_file(*chosen);
}

void MainWindow::RestorebackupClick() { session_->restore_backup(*package_ui_); }

void MainWindow::CreatebackupClick() {
  const install::BackupResult result = session_->create_backup();
  // A backup that was not written gets a warning with the session's message; a created one with
  // notes lists what it left out.
  if (result.status == install::BackupResult::Status::not_written) {
    services_.dialogs->warning(this, QString::fromStdString(result.message));
  } else if (result.status == install::BackupResult::Status::created && !result.notes.empty()) {
    services_.dialogs->message(this, notes_text(QStringLiteral("The backup was written without:"), result.notes));
  }
}

void MainWindow::Switchgame1Click() {
  if (services_.switch_game) services_.switch_game();
}

void MainWindow::CompactarchiveClick() {
  const TorqSession::ArchiveSpace space = session_->archive_space();
  const auto question = make_compact_question(this, space.bytes, space.free_bytes);
  // The compaction runs only when the question dialog is accepted.
  if (services_.dialogs->exec(*question) != QDialog::Accepted) return;
  const TorqSession::CompactResult result = session_->compact_archive();
  using Status = TorqSession::CompactResult::Status;
  // Sizes are shown after then before, e.g. "it now takes 80 MB (it took 120 MB)" in size_text's
  // format.
  if (result.status == Status::compacted) {
    services_.dialogs->message(this, QStringLiteral("The archive was compacted: it now takes %1 (it took %2).")
                                         .arg(size_text(result.bytes_after), size_text(result.bytes_before)));
  } else if (result.status == Status::cancelled) {
    services_.dialogs->message(this, QStringLiteral("Compaction cancelled; the archive is unchanged."));
  }
}

void MainWindow::dragdropfilesdropped(const std::vector<QString>& paths) { install_package_file(paths.front()); }

void MainWindow::install_package_file(const QString& path) {
  const fs::path file(path.toStdString());
  // Read once before the install to say what it will do; a damaged file is
  // told here, with a warning, and nothing is installed.
  try {
    // The package is read here only for its summary, which the package UI is given before the
    // install reads it again.
    package_ui_->set_install_summary(QString::fromStdString(package_summary(read_package_file(file))));
  } catch (const ZlibError& e) {
    services_.dialogs->warning(this, damaged_package_text(path, QString::fromStdString(e.full_message())));
    return;
  } catch (const PackageError& e) {
    // Only a damaged package stops here; other package errors fall through so the install reports
    // them itself.
    if (e.kind() == PackageError::Kind::Damaged) {
      services_.dialogs->warning(this, damaged_package_text(path, QString::fromStdString(e.what())));
      return;
    }
    // Refusals are the install's own to say.
  } catch (const std::exception&) {
    // A file that cannot be read: the install says so.
  }
  // Reached for a readable package and for any failure other than damage; the install does its own
  // reporting.
  session_->install_package(file, *package_ui_);
}

}  // namespace torq::app
