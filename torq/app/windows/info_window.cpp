/*
 * Builds the model details window from three tabs, each tied to the session. The View page's check
 * boxes write into the session's viewer options, the Special page's sliders write part angles into
 * the viewer's slider struct, and the Hierarchy page shows a frame tree model. The colour grid,
 * extras list and frame tree read the session through their models, and all three are refreshed on
 * the session's selection_loaded; colours_changed refreshes the grid. Colour clicks and override
 * changes go back through session_.colour_pick. The constructor pushes the boxes' states into the
 * viewer, then refreshes once for whatever model is already loaded.
 */
#include "torq/app/windows/info_window.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTreeView>
#include <QShortcut>
#include <QVBoxLayout>

#include "torq/app/details_models.h"
#include "torq/app/platform/dialogs.h"
#include "torq/app/windows/colour_grid.h"
#include "torq/app/windows/window_rules.h"
#include "torq/formats/dff_reader.h"

namespace torq::app {

namespace {

// The panel of the part sliders: a car seen from above, bonnet (front) at
// the bottom, drawn behind the sliders around it.
class CarOutlinePanel : public QFrame {
 public:
  explicit CarOutlinePanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
  }
  // The car's rectangle in panel coordinates. The sliders and captions in build_special_page are
  // placed from it, so moving it moves them all.
  static constexpr QRect kCar{98, 46, 52, 118};

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor line = palette().color(QPalette::Light);
    // Inset half a pixel on every side, giving 98.5, 46.5, 51 wide and 117 high.
    const QRectF car = QRectF(kCar).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(line, 1.5));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(car, 16, 16);
    // Windscreen towards the bonnet, rear window towards the boot.
    p.setBrush(palette().color(QPalette::Midlight));
    // The windscreen sits 46 pixels up from the bottom edge (y 117.5 to 133.5). The narrower rear
    // window sits 20 down from the top (y 66.5 to 78.5).
    p.drawRoundedRect(QRectF(car.left() + 8, car.bottom() - 46, car.width() - 16, 16), 4, 4);
    p.drawRoundedRect(QRectF(car.left() + 9, car.top() + 20, car.width() - 18, 12), 4, 4);
    // Door seams.
    p.setPen(QPen(line, 1));
    // Short seams 6 pixels long at the car's mid-height, y 105, on both sides.
    const qreal mid = car.center().y();
    p.drawLine(QPointF(car.left(), mid), QPointF(car.left() + 6, mid));
    p.drawLine(QPointF(car.right() - 6, mid), QPointF(car.right(), mid));
  }
};

// Every caption is centred vertically, whatever horizontal alignment is asked for.
QLabel* caption(QWidget* parent, const char* text, Qt::Alignment alignment) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

// A caption placed by hand, around the drawn car.
QLabel* caption(QWidget* parent, const char* text, const QRect& geometry, Qt::Alignment alignment) {
  QLabel* label = caption(parent, text, alignment);
  label->setGeometry(geometry);
  return label;
}

QCheckBox* check_box(const char* name, const char* text, bool checked) {
  // No parent here; the layout that receives the box reparents it.
  auto* box = new QCheckBox(QString::fromLatin1(text));
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(checked);
  return box;
}

// Item views whose entries carry check boxes: the style outlines a check
// box in a shade of the window colour, which on the dark list background
// would hide the empty boxes; a lighter window colour gives them an edge.
void outline_check_boxes(QWidget* view) {
  QPalette p = view->palette();
  // Only the Window role changes, so the list's base and text colours stay as they were.
  p.setColor(QPalette::Window, QColor(125, 136, 152));
  view->setPalette(p);
}

QIcon icon_from(const QString& resource) {
  const QPixmap picture(resource);
  QIcon icon;
  // The same picture whether the node is selected or not.
  icon.addPixmap(picture, QIcon::Normal);
  icon.addPixmap(picture, QIcon::Selected);
  icon.addPixmap(picture, QIcon::Active);
  return icon;
}

}  // namespace

InfoWindow::InfoWindow(TorqSession& session, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), dialogs_(dialogs) {
  setObjectName(QStringLiteral("wnd_info"));
  setWindowTitle(QStringLiteral("Additional model info"));

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl1"));
  pages_->addTab(build_view_page(), QStringLiteral("View"));
  pages_->addTab(build_special_page(), QStringLiteral("Special"));
  pages_->addTab(build_hierarchy_page(), QStringLiteral("Hierarchy"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->addWidget(pages_);
  // Esc closes the window as its title bar's close button does.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  resize(428, 362);

  // The session is held by reference and must outlive the window; later loads and colour changes
  // reach it through these two signals.
  connect(&session_, &TorqSession::selection_loaded, this, &InfoWindow::on_selection_loaded);
  connect(&session_, &TorqSession::colours_changed, this, &InfoWindow::on_colours_changed);

  // The viewer starts with what the controls show.
  box_noshadowsClick();
  box_animClick();
  box_showClick();
  uvmap2Click();
  // Fills the extras, the frame tree and the colour grid for whichever model is loaded now, if
  // any.
  on_selection_loaded();
}

// -------------------------------------------------------------- page "View"

QWidget* InfoWindow::build_view_page() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet1"));
  // The boxes show the viewer's options as they are (the defaults, unless
  // the 3D view changed them before this window was made).
  render::ViewerState& viewer = session_.viewer();
  // The boxes below are bound to fields of this struct by reference, so the viewer must outlive
  // the window.
  render::DetailsOptions& options = viewer.details;

  counters_ = new QLabel(QStringLiteral("Primitives counter"));
  counters_->setObjectName(QStringLiteral("label_primitivecount"));
  QFont bold = counters_->font();
  bold.setBold(true);
  counters_->setFont(bold);

  lights_box_ = check_box("btn_lights", "Lights texture ON", options.btn_lights);
  no_shadows_box_ =
      check_box("box_noshadows", "Remove self-shadowing faces (Dodo, rancher etc..)", viewer.remove_shadows);
  animate_box_ = check_box("box_anim", "Animate (wheels and propellers)", viewer.animate);
  show_mode_box_ = check_box("box_show", "Car Show mode (rotate model and wheels)", viewer.show_mode);
  dummies_box_ = check_box("box_dummies", "Show dummies", options.box_dummies);
  reflections_box_ = check_box("box_reflections", "Show reflection maps", options.box_reflections);
  uv_map2_box_ = check_box("uvmap2", "Show UV map #2", options.uvmap2);
  own_texture_box_ = check_box("owntex", "And use better texture", options.owntex);

  // Options the drawing reads as they are.
  const auto follow = [](QCheckBox* box, bool& option) {
    option = box->isChecked();
    connect(box, &QCheckBox::toggled, box, [&option](bool on) { option = on; });
  };
  follow(lights_box_, options.btn_lights);
  follow(dummies_box_, options.box_dummies);
  follow(reflections_box_, options.box_reflections);
  follow(uv_map2_box_, options.uvmap2);
  follow(own_texture_box_, options.owntex);
  // These options go through member handlers, which the constructor also calls once.
  connect(no_shadows_box_, &QCheckBox::toggled, this, &InfoWindow::box_noshadowsClick);
  connect(animate_box_, &QCheckBox::toggled, this, &InfoWindow::box_animClick);
  connect(own_texture_box_, &QCheckBox::toggled, this, &InfoWindow::box_animClick);
  connect(show_mode_box_, &QCheckBox::toggled, this, &InfoWindow::box_showClick);
  // UV map #2 gates the indented better-texture box, which is enabled only while UV map #2 is
  // checked.
  connect(uv_map2_box_, &QCheckBox::toggled, this, &InfoWindow::uvmap2Click);

  colours_caption_ = new QLabel(QStringLiteral("Colours:"));
  colours_caption_->setObjectName(QStringLiteral("Label1"));

  // Colour sets come from the session through this model; on_colours_changed refreshes it.
  colours_ = new ColourSetModel(session_, this);
  colour_grid_ = new ColourGrid;
  colour_grid_->setObjectName(QStringLiteral("colors_dat"));
  colour_grid_->setModel(colours_);
  // A click on a colour set passes its column to colors_datClick.
  connect(colour_grid_, &ColourGrid::set_clicked, this, &InfoWindow::colors_datClick);
  no_colours_label_ = new QLabel(QString::fromLatin1(kNoColoursCaption));
  no_colours_label_->setObjectName(QStringLiteral("Label4"));
  no_colours_label_->setAlignment(Qt::AlignCenter);

  override_primary_box_ = check_box("box_overrideprim", "Use custom primary color: ", false);
  // The overrides start red and blue, unticked, so they have no effect until a box is ticked.
  override_primary_colour_ = new ColourButton(QColor(255, 0, 0));
  override_primary_colour_->setObjectName(QStringLiteral("box_overrideprimcolor"));
  override_secondary_box_ = check_box("box_overridesec", "Use custom secondary color: ", false);
  override_secondary_colour_ = new ColourButton(QColor(0, 0, 255));
  override_secondary_colour_->setObjectName(QStringLiteral("box_overrideseccolor"));
  for (ColourButton* button : {override_primary_colour_, override_secondary_colour_}) {
    button->set_colour(button->colour());
    button->setFixedSize(30, 18);
    // Each button opens the colour dialog at its own current colour.
    connect(button, &QPushButton::clicked, this, [this, button] { pick_override_colour(button); });
  }
  for (QCheckBox* box : {override_primary_box_, override_secondary_box_}) {
    // Ticking or unticking an override applies the already selected set again, with the new
    // overrides taking effect at once.
    connect(box, &QCheckBox::clicked, this, [this] { colors_datClick(session_.state().selection.colours.set); });
  }

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(10, 4, 10, 3);
  layout->setSpacing(1);
  layout->addWidget(counters_);
  layout->addSpacing(2);
  for (QCheckBox* box :
       {lights_box_, no_shadows_box_, animate_box_, show_mode_box_, dummies_box_, reflections_box_, uv_map2_box_})
    layout->addWidget(box);
  auto* indented = new QHBoxLayout;
  indented->addSpacing(20);
  indented->addWidget(own_texture_box_);
  layout->addLayout(indented);
  layout->addSpacing(3);
  layout->addWidget(colours_caption_);
  // The grid and the label take the same place: hiding the grid uncovers
  // the label.
  auto* colours = new QGridLayout;
  colours->addWidget(no_colours_label_, 0, 0);
  colours->addWidget(colour_grid_, 0, 0);
  layout->addLayout(colours);
  auto* overrides = new QGridLayout;
  overrides->setContentsMargins(0, 2, 0, 0);
  overrides->setVerticalSpacing(2);
  overrides->addWidget(override_primary_box_, 0, 0);
  overrides->addWidget(override_primary_colour_, 0, 1);
  overrides->addWidget(override_secondary_box_, 1, 0);
  overrides->addWidget(override_secondary_colour_, 1, 1);
  // Column 2 takes all extra width, keeping the boxes and their buttons at the left.
  overrides->setColumnStretch(2, 1);
  layout->addLayout(overrides);
  layout->addStretch(1);
  return page;
}

// ----------------------------------------------------------- page "Special"

QSlider* InfoWindow::add_slider(QWidget* parent, const char* name, Qt::Orientation orientation, int minimum,
                                int maximum, int render::PartSliders::*angle) {
  // Binds a new slider to one field of the viewer's PartSliders through the member pointer
  // `angle`; with &P::boot, each move writes sliders.boot. Making the slider sets that field to 0,
  // so building this window resets any angle left from before.
  auto* slider = new QSlider(orientation, parent);
  slider->setObjectName(QString::fromLatin1(name));
  slider->setRange(minimum, maximum);
  slider->setSingleStep(1);
  // Page Up and Page Down, or a click in the groove, move the slider 10 degrees.
  slider->setPageStep(10);
  slider->setValue(0);
  render::PartSliders& sliders = session_.viewer().details.sliders;
  sliders.*angle = 0;
  connect(slider, &QSlider::valueChanged, this, [&sliders, angle, slider](int value) {
    sliders.*angle = value;
    // The tooltip follows the angle, for example "45 degrees".
    slider->setToolTip(QStringLiteral("%1 degrees").arg(value));
  });
  slider->setToolTip(QStringLiteral("0 degrees"));
  return slider;
}

QWidget* InfoWindow::build_special_page() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet2"));
  using P = render::PartSliders;

  auto* rotations = new QLabel(QStringLiteral("Object rotations"));
  open_all_button_ = new QPushButton(QStringLiteral("Open all"));
  open_all_button_->setObjectName(QStringLiteral("btn_openall"));
  close_all_button_ = new QPushButton(QStringLiteral("Close all"));
  close_all_button_->setObjectName(QStringLiteral("btn_closeall"));
  for (QPushButton* button : {open_all_button_, close_all_button_}) button->setFixedWidth(68);
  connect(open_all_button_, &QPushButton::clicked, this, &InfoWindow::btn_openallClick);
  connect(close_all_button_, &QPushButton::clicked, this, &InfoWindow::btn_closeallClick);

  auto* outline = new CarOutlinePanel(nullptr);
  // Also kept as a CarOutlinePanel pointer, for its frame width in the margins below.
  sliders_panel_ = outline;
  sliders_panel_->setObjectName(QStringLiteral("panel_sliders"));
  sliders_panel_->setFixedSize(248, 268);
  const QRect car = CarOutlinePanel::kCar;
  const Qt::Alignment centre = Qt::AlignHCenter;
  // The Boot caption is centred above the car, 20 pixels wider than it on each side, at y 4 to 19.
  caption(sliders_panel_, "Boot", {car.left() - 20, 4, car.width() + 40, 16}, centre);
  // The door, bonnet and boot sliders lie around the drawn car, each beside
  // its part: placed by hand, measured from the car.
  boot_slider_ = add_slider(sliders_panel_, "boot", Qt::Horizontal, 0, 80, &P::boot);
  // Centred on the car, spanning x 64 to 183 (34 pixels past each side) at y 22, under the
  // caption.
  boot_slider_->setGeometry(car.left() - 34, 22, car.width() + 68, 20);
  rr_slider_ = add_slider(sliders_panel_, "rr", Qt::Vertical, 0, 80, &P::rr);
  // rr and rf sit at x 70, left of the car, which starts at 98; their y ranges are 52 to 101 and
  // 108 to 157. lr and lf sit at x 158, 9 pixels right of the car's right edge at 149.
  rr_slider_->setGeometry(car.left() - 28, car.top() + 6, 20, 50);
  rf_slider_ = add_slider(sliders_panel_, "rf", Qt::Vertical, 0, 80, &P::rf);
  rf_slider_->setGeometry(car.left() - 28, car.top() + 62, 20, 50);
  lr_slider_ = add_slider(sliders_panel_, "lr", Qt::Vertical, 0, 80, &P::lr);
  lr_slider_->setGeometry(car.right() + 9, car.top() + 6, 20, 50);
  lf_slider_ = add_slider(sliders_panel_, "lf", Qt::Vertical, 0, 80, &P::lf);
  lf_slider_->setGeometry(car.right() + 9, car.top() + 62, 20, 50);
  // Door captions fill the space beside their sliders and are level with each slider's middle.
  // They are right-aligned on the left (x 4 to 65) and left-aligned on the right (from x 185, 55
  // wide).
  caption(sliders_panel_, "door_rr", {4, car.top() + 22, car.left() - 36, 18}, Qt::AlignRight);
  caption(sliders_panel_, "door_rf", {4, car.top() + 78, car.left() - 36, 18}, Qt::AlignRight);
  caption(sliders_panel_, "door_lr", {car.right() + 36, car.top() + 22, 240 - car.right() - 36, 18}, Qt::AlignLeft);
  caption(sliders_panel_, "door_lf", {car.right() + 36, car.top() + 78, 240 - car.right() - 36, 18}, Qt::AlignLeft);
  bonnet_slider_ = add_slider(sliders_panel_, "bonnet", Qt::Horizontal, 0, 70, &P::bonnet);
  // The bonnet slider sits 5 pixels below the car at y 168. Its caption runs from y 188 to 203,
  // just above the inner panel, whose top is 268 - 6 - 56 = 206.
  bonnet_slider_->setGeometry(car.left() - 34, car.bottom() + 5, car.width() + 68, 20);
  caption(sliders_panel_, "Bonnet", {car.left() - 20, car.bottom() + 25, car.width() + 40, 16}, centre);

  // The two spare parts sit on an inner panel along the bottom, 6 pixels in
  // from the outer panel's edges: "Open all" and "Close all" leave them.
  auto* inner = new QFrame(sliders_panel_);
  inner->setObjectName(QStringLiteral("Panel1"));
  inner->setFrameShape(QFrame::StyledPanel);
  inner->setFixedHeight(56);
  spare_parts_panel_ = inner;
  // Layout margins count from inside a frame's border.
  const auto margins = [](const QFrame* frame, int left, int top, int right, int bottom) {
    const int border = frame->frameWidth();
    return QMargins(left - border, top - border, right - border, bottom - border);
  };
  auto* outer_layout = new QVBoxLayout(sliders_panel_);
  outer_layout->setContentsMargins(margins(outline, 6, 6, 6, 6));
  // The stretch pushes the inner panel to the bottom of the outer one.
  outer_layout->addStretch(1);
  outer_layout->addWidget(inner);
  // A row per part: its caption, then its slider to the panel's right edge.
  auto* parts = new QGridLayout(inner);
  parts->setContentsMargins(margins(inner, 8, 5, 8, 6));
  parts->setHorizontalSpacing(2);
  parts->setVerticalSpacing(5);
  // Their ranges go below zero, unlike the door sliders, and both start at 0.
  misc_a_slider_ = add_slider(inner, "misc_a", Qt::Horizontal, -15, 30, &P::misc_a);
  misc_b_slider_ = add_slider(inner, "misc_b", Qt::Horizontal, -180, 180, &P::misc_b);
  const std::pair<const char*, QSlider*> rows[] = {{"Misc_a", misc_a_slider_}, {"Misc_b", misc_b_slider_}};
  for (int row = 0; row < 2; ++row) {
    QLabel* label = caption(inner, rows[row].first, Qt::AlignLeft);
    // Fixed sizes keep both rows 20 pixels high, so they fit the inner panel's fixed 56-pixel
    // height.
    label->setFixedSize(50, 20);
    rows[row].second->setFixedHeight(20);
    parts->addWidget(label, row, 0);
    parts->addWidget(rows[row].second, row, 1);
  }

  auto* extras_caption = new QLabel(QStringLiteral("Display these extras:"));
  extras_ = new ExtrasModel(session_, this);
  extras_list_ = new QListView;
  extras_list_->setObjectName(QStringLiteral("box_extras"));
  extras_list_->setModel(extras_);
  extras_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  extras_list_->setSelectionMode(QAbstractItemView::SingleSelection);
  outline_check_boxes(extras_list_);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(rotations);
  buttons->addStretch(1);
  buttons->addWidget(open_all_button_);
  buttons->addWidget(close_all_button_);
  auto* left = new QVBoxLayout;
  left->addLayout(buttons);
  left->addWidget(sliders_panel_);
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(extras_caption);
  right->addWidget(extras_list_, 1);
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(8);
  layout->addLayout(left);
  // Only the extras column grows with the window; the slider panel keeps its fixed size.
  layout->addLayout(right, 1);
  return page;
}

// --------------------------------------------------------- page "Hierarchy"

QWidget* InfoWindow::build_hierarchy_page() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet3"));
  hierarchy_tree_ = new QTreeView;
  hierarchy_tree_->setObjectName(QStringLiteral("ObjectTree"));
  hierarchy_tree_->setHeaderHidden(true);
  hierarchy_tree_->setIndentation(35);
  // Node pictures 0 and 1 are handed to the model, which decides where each is used.
  frames_ = new FrameTreeModel(session_, node_icon(0), node_icon(1), this);
  hierarchy_tree_->setModel(frames_);
  // Labels cannot be edited; any node may be selected.
  hierarchy_tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  hierarchy_tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  outline_check_boxes(hierarchy_tree_);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(hierarchy_tree_);
  return page;
}

QIcon InfoWindow::node_icon(int index) {
  // Any index other than 0 gives picture 1.
  return icon_from(index == 0 ? QStringLiteral(":/tree/0.png") : QStringLiteral(":/tree/1.png"));
}

void InfoWindow::build_hierarchy() {
  frames_->refresh();
  // Every node is opened after each rebuild, so the whole hierarchy shows without clicking.
  hierarchy_tree_->expandAll();
}

// The tree index of a frame number, as the frame model maps it.
QModelIndex InfoWindow::frame_node(int frame) const { return frames_->index_of_frame(frame); }

// ------------------------------------------------------------------ handlers

void InfoWindow::on_selection_loaded() {
  // The session emptied the extras' checks and the hidden frames for the
  // new model; the controls show that.
  extras_->refresh();
  // The frame tree and the colour grid follow, in that order.
  build_hierarchy();
  on_colours_changed();
}

void InfoWindow::on_colours_changed() {
  // Nullopt means the loaded model has no colour grid, so the label shows in its place.
  const std::optional<catalogue::ColourGrid> grid = session_.state().colour_grid();
  const int set = session_.state().selection.colours.set;
  colours_->refresh();
  colour_grid_->setVisible(grid.has_value());
  no_colours_label_->setVisible(!grid);
  if (grid) {
    // Sized to show every row without a vertical scroll bar: rows times kColourCellHeight, plus
    // the horizontal scroll bar, plus the frame on both edges. A grid with 0 rows still gets one
    // row's height.
    const int rows = std::max(grid->rows, 1);
    colour_grid_->setFixedHeight(rows * kColourCellHeight + colour_grid_->horizontalScrollBar()->sizeHint().height() +
                                 2 * colour_grid_->frameWidth());
    // The selected set is scrolled into view only when it is a column of this grid; -1, or a
    // column past the end, leaves the scroll as it was.
    if (set >= 0 && set < grid->columns) colour_grid_->scrollTo(colours_->index(0, set));
  }
}

void InfoWindow::colors_datClick(int column) {
  // Colour set `column` of the grid, then the overrides, which take effect
  // at once.
  catalogue::ColourOverrides overrides;
  // The overrides are read from the boxes and buttons as they are now, so each call sends their
  // full current state with the column.
  overrides.override_primary = override_primary_box_->isChecked();
  overrides.primary = from_qcolor(override_primary_colour_->colour());
  overrides.override_secondary = override_secondary_box_->isChecked();
  overrides.secondary = from_qcolor(override_secondary_colour_->colour());
  session_.colour_pick(column, overrides);
}

void InfoWindow::pick_override_colour(ColourButton* button) {
  // A cancelled dialog changes nothing; a chosen colour is applied at once with the set already
  // selected.
  const std::optional<QColor> chosen = dialogs_.pick_colour(this, button->colour());
  if (!chosen) return;
  button->set_colour(*chosen);
  colors_datClick(session_.state().selection.colours.set);
}

// Each of these three copies one box into the viewer; the constructor calls them once, and the
// boxes' toggles call them afterwards.
void InfoWindow::box_noshadowsClick() { session_.viewer().remove_shadows = no_shadows_box_->isChecked(); }

void InfoWindow::box_animClick() { session_.viewer().animate = animate_box_->isChecked(); }

void InfoWindow::box_showClick() { session_.viewer().show_mode = show_mode_box_->isChecked(); }

// Only enables or disables the better-texture box; its checked state and its option stay as they
// were.
void InfoWindow::uvmap2Click() { own_texture_box_->setEnabled(uv_map2_box_->isChecked()); }

// Replaces the counters label's text; the window keeps no count of its own.
void InfoWindow::show_counters(const QString& caption) { counters_->setText(caption); }

// setChecked emits toggled when the state changes, so box_showClick also writes the new mode into
// the viewer.
void InfoWindow::show_show_mode(bool on) { show_mode_box_->setChecked(on); }

// Each slider's valueChanged writes its new angle to the viewer. With the maxima set in
// build_special_page, the boot and door sliders end at 80 and the bonnet at 70.
void InfoWindow::btn_openallClick() {
  // Only the sliders placed directly on the panel, each up to 90 degrees
  // or its own maximum; those of the inner panel keep their positions.
  for (QSlider* slider : sliders_panel_->findChildren<QSlider*>(Qt::FindDirectChildrenOnly))
    slider->setValue(std::min(90, slider->maximum()));
}

void InfoWindow::btn_closeallClick() {
  // The same six sliders go back to 0; misc_a and misc_b keep their values.
  for (QSlider* slider : sliders_panel_->findChildren<QSlider*>(Qt::FindDirectChildrenOnly)) slider->setValue(0);
}

void InfoWindow::showEvent(QShowEvent* event) {
  // Centred on the screen when first shown; later where the user left it.
  if (!shown_before_) {
    shown_before_ = true;
    centre_on_screen(*this);
  }
  QWidget::showEvent(event);
}

}  // namespace torq::app
