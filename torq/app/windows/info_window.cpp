#include "torq/app/windows/info_window.h"

#include <algorithm>
#include <functional>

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
  static constexpr QRect kCar{98, 46, 52, 118};

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor line = palette().color(QPalette::Light);
    const QRectF car = QRectF(kCar).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(line, 1.5));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(car, 16, 16);
    // Windscreen towards the bonnet, rear window towards the boot.
    p.setBrush(palette().color(QPalette::Midlight));
    p.drawRoundedRect(QRectF(car.left() + 8, car.bottom() - 46, car.width() - 16, 16), 4, 4);
    p.drawRoundedRect(QRectF(car.left() + 9, car.top() + 20, car.width() - 18, 12), 4, 4);
    // Door seams.
    p.setPen(QPen(line, 1));
    const qreal mid = car.center().y();
    p.drawLine(QPointF(car.left(), mid), QPointF(car.left() + 6, mid));
    p.drawLine(QPointF(car.right() - 6, mid), QPointF(car.right(), mid));
  }
};

QLabel* caption(QWidget* parent, const char* text, const QRect& geometry, Qt::Alignment alignment) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setGeometry(geometry);
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

QCheckBox* check_box(const char* name, const char* text, bool checked) {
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

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->addTab(build_view_page(), QStringLiteral("View"));
  PageControl1->addTab(build_special_page(), QStringLiteral("Special"));
  PageControl1->addTab(build_hierarchy_page(), QStringLiteral("Hierarchy"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->addWidget(PageControl1);
  // Esc closes the window as its title bar's close button does.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  resize(428, 362);

  connect(&session_, &TorqSession::selection_loaded, this, &InfoWindow::on_selection_loaded);
  connect(&session_, &TorqSession::colours_changed, this, &InfoWindow::on_colours_changed);

  // The viewer starts with what the controls show.
  box_noshadowsClick();
  box_animClick();
  box_showClick();
  uvmap2Click();
  on_selection_loaded();
}

// -------------------------------------------------------------- page "View"

QWidget* InfoWindow::build_view_page() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet1"));
  render::DetailsOptions& options = session_.viewer().details;

  label_primitivecount = new QLabel(QStringLiteral("Primitives counter"));
  label_primitivecount->setObjectName(QStringLiteral("label_primitivecount"));
  QFont bold = label_primitivecount->font();
  bold.setBold(true);
  label_primitivecount->setFont(bold);

  btn_lights = check_box("btn_lights", "Lights texture ON", false);
  box_noshadows = check_box("box_noshadows", "Remove self-shadowing faces (Dodo, rancher etc..)", false);
  box_anim = check_box("box_anim", "Animate (wheels and propellers)", false);
  box_show = check_box("box_show", "Car Show mode (rotate model and wheels)", true);
  box_dummies = check_box("box_dummies", "Show dummies", false);
  box_reflections = check_box("box_reflections", "Show reflection maps", false);
  uvmap2 = check_box("uvmap2", "Show UV map #2", false);
  owntex = check_box("owntex", "And use better texture", true);

  // Options the drawing reads as they are.
  const auto follow = [](QCheckBox* box, bool& option) {
    option = box->isChecked();
    connect(box, &QCheckBox::toggled, box, [&option](bool on) { option = on; });
  };
  follow(btn_lights, options.btn_lights);
  follow(box_dummies, options.box_dummies);
  follow(box_reflections, options.box_reflections);
  follow(uvmap2, options.uvmap2);
  follow(owntex, options.owntex);
  connect(box_noshadows, &QCheckBox::toggled, this, &InfoWindow::box_noshadowsClick);
  connect(box_anim, &QCheckBox::toggled, this, &InfoWindow::box_animClick);
  connect(owntex, &QCheckBox::toggled, this, &InfoWindow::box_animClick);
  connect(box_show, &QCheckBox::toggled, this, &InfoWindow::box_showClick);
  connect(uvmap2, &QCheckBox::toggled, this, &InfoWindow::uvmap2Click);

  Label1 = new QLabel(QStringLiteral("Colours:"));
  Label1->setObjectName(QStringLiteral("Label1"));

  colours_ = new ColourSetModel(session_, this);
  colors_dat = new ColourGrid;
  colors_dat->setObjectName(QStringLiteral("colors_dat"));
  colors_dat->setModel(colours_);
  connect(colors_dat, &ColourGrid::set_clicked, this, &InfoWindow::colors_datClick);
  Label4 = new QLabel(QString::fromLatin1(kNoColoursCaption));
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setAlignment(Qt::AlignCenter);

  box_overrideprim = check_box("box_overrideprim", "Use custom primary color: ", false);
  box_overrideprimcolor = new ColourButton(QColor(255, 0, 0));
  box_overrideprimcolor->setObjectName(QStringLiteral("box_overrideprimcolor"));
  box_overridesec = check_box("box_overridesec", "Use custom secondary color: ", false);
  box_overrideseccolor = new ColourButton(QColor(0, 0, 255));
  box_overrideseccolor->setObjectName(QStringLiteral("box_overrideseccolor"));
  for (ColourButton* button : {box_overrideprimcolor, box_overrideseccolor}) {
    button->set_colour(button->colour());
    button->setFixedSize(30, 18);
    connect(button, &QPushButton::clicked, this, [this, button] { pick_override_colour(button); });
  }
  for (QCheckBox* box : {box_overrideprim, box_overridesec}) {
    connect(box, &QCheckBox::clicked, this, [this] { colors_datClick(session_.state().colors_dat.col); });
  }

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(10, 4, 10, 3);
  layout->setSpacing(1);
  layout->addWidget(label_primitivecount);
  layout->addSpacing(2);
  for (QCheckBox* box : {btn_lights, box_noshadows, box_anim, box_show, box_dummies, box_reflections, uvmap2})
    layout->addWidget(box);
  auto* indented = new QHBoxLayout;
  indented->addSpacing(20);
  indented->addWidget(owntex);
  layout->addLayout(indented);
  layout->addSpacing(3);
  layout->addWidget(Label1);
  // The grid and the label take the same place: hiding the grid uncovers
  // the label.
  auto* colours = new QGridLayout;
  colours->addWidget(Label4, 0, 0);
  colours->addWidget(colors_dat, 0, 0);
  layout->addLayout(colours);
  auto* overrides = new QGridLayout;
  overrides->setContentsMargins(0, 2, 0, 0);
  overrides->setVerticalSpacing(2);
  overrides->addWidget(box_overrideprim, 0, 0);
  overrides->addWidget(box_overrideprimcolor, 0, 1);
  overrides->addWidget(box_overridesec, 1, 0);
  overrides->addWidget(box_overrideseccolor, 1, 1);
  overrides->setColumnStretch(2, 1);
  layout->addLayout(overrides);
  layout->addStretch(1);
  return page;
}

// ----------------------------------------------------------- page "Special"

QSlider* InfoWindow::add_slider(QWidget* parent, const char* name, Qt::Orientation orientation, int minimum,
                                int maximum, const QRect& geometry, int render::PartSliders::*angle) {
  auto* slider = new QSlider(orientation, parent);
  slider->setObjectName(QString::fromLatin1(name));
  slider->setRange(minimum, maximum);
  slider->setSingleStep(1);
  slider->setPageStep(10);
  slider->setValue(0);
  slider->setGeometry(geometry);
  render::PartSliders& sliders = session_.viewer().details.sliders;
  sliders.*angle = 0;
  connect(slider, &QSlider::valueChanged, this, [&sliders, angle, slider](int value) {
    sliders.*angle = value;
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
  btn_openall = new QPushButton(QStringLiteral("Open all"));
  btn_openall->setObjectName(QStringLiteral("btn_openall"));
  btn_closeall = new QPushButton(QStringLiteral("Close all"));
  btn_closeall->setObjectName(QStringLiteral("btn_closeall"));
  for (QPushButton* button : {btn_openall, btn_closeall}) button->setFixedWidth(68);
  connect(btn_openall, &QPushButton::clicked, this, &InfoWindow::btn_openallClick);
  connect(btn_closeall, &QPushButton::clicked, this, &InfoWindow::btn_closeallClick);

  panel_sliders = new CarOutlinePanel(nullptr);
  panel_sliders->setObjectName(QStringLiteral("panel_sliders"));
  panel_sliders->setFixedSize(248, 268);
  const QRect car = CarOutlinePanel::kCar;
  const Qt::Alignment centre = Qt::AlignHCenter;
  caption(panel_sliders, "Boot", {car.left() - 20, 4, car.width() + 40, 16}, centre);
  boot =
      add_slider(panel_sliders, "boot", Qt::Horizontal, 0, 80, {car.left() - 34, 22, car.width() + 68, 20}, &P::boot);
  rr = add_slider(panel_sliders, "rr", Qt::Vertical, 0, 80, {car.left() - 28, car.top() + 6, 20, 50}, &P::rr);
  rf = add_slider(panel_sliders, "rf", Qt::Vertical, 0, 80, {car.left() - 28, car.top() + 62, 20, 50}, &P::rf);
  lr = add_slider(panel_sliders, "lr", Qt::Vertical, 0, 80, {car.right() + 9, car.top() + 6, 20, 50}, &P::lr);
  lf = add_slider(panel_sliders, "lf", Qt::Vertical, 0, 80, {car.right() + 9, car.top() + 62, 20, 50}, &P::lf);
  caption(panel_sliders, "door_rr", {4, car.top() + 22, car.left() - 36, 18}, Qt::AlignRight);
  caption(panel_sliders, "door_rf", {4, car.top() + 78, car.left() - 36, 18}, Qt::AlignRight);
  caption(panel_sliders, "door_lr", {car.right() + 36, car.top() + 22, 240 - car.right() - 36, 18}, Qt::AlignLeft);
  caption(panel_sliders, "door_lf", {car.right() + 36, car.top() + 78, 240 - car.right() - 36, 18}, Qt::AlignLeft);
  bonnet = add_slider(panel_sliders, "bonnet", Qt::Horizontal, 0, 70,
                      {car.left() - 34, car.bottom() + 5, car.width() + 68, 20}, &P::bonnet);
  caption(panel_sliders, "Bonnet", {car.left() - 20, car.bottom() + 25, car.width() + 40, 16}, centre);

  // The two spare parts sit on an inner panel: "Open all" and "Close all"
  // leave them.
  auto* inner = new QFrame(panel_sliders);
  inner->setObjectName(QStringLiteral("Panel1"));
  inner->setFrameShape(QFrame::StyledPanel);
  inner->setGeometry(6, 206, 236, 56);
  Panel1 = inner;
  caption(Panel1, "Misc_a", {8, 5, 50, 20}, Qt::AlignLeft);
  misc_a = add_slider(Panel1, "misc_a", Qt::Horizontal, -15, 30, {60, 5, 168, 20}, &P::misc_a);
  caption(Panel1, "Misc_b", {8, 30, 50, 20}, Qt::AlignLeft);
  misc_b = add_slider(Panel1, "misc_b", Qt::Horizontal, -180, 180, {60, 30, 168, 20}, &P::misc_b);

  auto* extras_caption = new QLabel(QStringLiteral("Display these extras:"));
  extras_ = new ExtrasModel(session_, this);
  box_extras = new QListView;
  box_extras->setObjectName(QStringLiteral("box_extras"));
  box_extras->setModel(extras_);
  box_extras->setEditTriggers(QAbstractItemView::NoEditTriggers);
  box_extras->setSelectionMode(QAbstractItemView::SingleSelection);
  outline_check_boxes(box_extras);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(rotations);
  buttons->addStretch(1);
  buttons->addWidget(btn_openall);
  buttons->addWidget(btn_closeall);
  auto* left = new QVBoxLayout;
  left->addLayout(buttons);
  left->addWidget(panel_sliders);
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(extras_caption);
  right->addWidget(box_extras, 1);
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(8);
  layout->addLayout(left);
  layout->addLayout(right, 1);
  return page;
}

// --------------------------------------------------------- page "Hierarchy"

QWidget* InfoWindow::build_hierarchy_page() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet3"));
  ObjectTree = new QTreeView;
  ObjectTree->setObjectName(QStringLiteral("ObjectTree"));
  ObjectTree->setHeaderHidden(true);
  ObjectTree->setIndentation(35);
  frames_ = new FrameTreeModel(session_, node_icon(0), node_icon(1), this);
  ObjectTree->setModel(frames_);
  // Labels cannot be edited; any node may be selected.
  ObjectTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ObjectTree->setSelectionMode(QAbstractItemView::SingleSelection);
  outline_check_boxes(ObjectTree);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(ObjectTree);
  return page;
}

QIcon InfoWindow::node_icon(int index) {
  return icon_from(index == 0 ? QStringLiteral(":/tree/0.png") : QStringLiteral(":/tree/1.png"));
}

void InfoWindow::build_hierarchy() {
  frames_->refresh();
  ObjectTree->expandAll();
}

QModelIndex InfoWindow::frame_node(int frame) const { return frames_->index_of_frame(frame); }

// ------------------------------------------------------------------ handlers

void InfoWindow::on_selection_loaded() {
  // The session emptied the extras' checks and the hidden frames for the
  // new model; the controls show that.
  extras_->refresh();
  build_hierarchy();
  on_colours_changed();
}

void InfoWindow::on_colours_changed() {
  const catalogue::TColourGrid& grid = session_.state().colors_dat;
  colours_->refresh();
  colors_dat->setVisible(grid.visible);
  Label4->setVisible(!grid.visible);
  if (grid.visible) {
    const int rows = std::max(grid.row_count, 1);
    colors_dat->setFixedHeight(rows * kColourCellHeight + colors_dat->horizontalScrollBar()->sizeHint().height() +
                               2 * colors_dat->frameWidth());
    if (grid.col >= 0 && grid.col < grid.col_count) colors_dat->scrollTo(colours_->index(0, grid.col));
  }
}

void InfoWindow::colors_datClick(int column) {
  // Colour set `column` of the grid, then the overrides, which take effect
  // at once.
  catalogue::TColourOverrides overrides;
  overrides.override_primary = box_overrideprim->isChecked();
  overrides.primary = from_qcolor(box_overrideprimcolor->colour());
  overrides.override_secondary = box_overridesec->isChecked();
  overrides.secondary = from_qcolor(box_overrideseccolor->colour());
  session_.colour_pick(column, overrides);
}

void InfoWindow::pick_override_colour(ColourButton* button) {
  const std::optional<QColor> chosen = dialogs_.pick_colour(this, button->colour());
  if (!chosen) return;
  button->set_colour(*chosen);
  colors_datClick(session_.state().colors_dat.col);
}

void InfoWindow::box_noshadowsClick() { session_.viewer().remove_shadows = box_noshadows->isChecked(); }

void InfoWindow::box_animClick() { session_.viewer().animate = box_anim->isChecked(); }

void InfoWindow::box_showClick() { session_.viewer().show_mode = box_show->isChecked(); }

void InfoWindow::uvmap2Click() { owntex->setEnabled(uvmap2->isChecked()); }

void InfoWindow::show_counters(const QString& caption) { label_primitivecount->setText(caption); }

void InfoWindow::show_show_mode(bool on) { box_show->setChecked(on); }

void InfoWindow::btn_openallClick() {
  // Only the sliders placed directly on the panel, each up to 90 degrees
  // or its own maximum; those of the inner panel keep their positions.
  for (QSlider* slider : panel_sliders->findChildren<QSlider*>(Qt::FindDirectChildrenOnly))
    slider->setValue(std::min(90, slider->maximum()));
}

void InfoWindow::btn_closeallClick() {
  for (QSlider* slider : panel_sliders->findChildren<QSlider*>(Qt::FindDirectChildrenOnly)) slider->setValue(0);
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
