// The model details window `wnd_info` ("Additional model info"): the view
// options, the selected car's colour sets with the colour overrides, the
// opening angles of doors, bonnet, boot and two spare parts, the extras to
// show, and the frame hierarchy with a check box per frame. A non-modal
// window, centred on the screen when first shown.
//
// Its handlers write the options into the session's viewer state, which
// the drawing reads at every frame; the drawing never looks at a widget.
// The colour handlers call the session's colour pick. After every
// selection the extras list is refilled, the colour grid set up and the
// hierarchy rebuilt (build_hierarchy).
#pragma once

#include <QIcon>
#include <QWidget>

#include "torq/app/torq_session.h"

class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QSlider;
class QTabWidget;
class QTreeView;

namespace torq::app {

class ColourButton;
class ColourGrid;
class ColourSetModel;
class Dialogs;
class ExtrasModel;
class FrameTreeModel;

inline constexpr const char* kNoColoursCaption = "This vehicle has no different color versions.";

class InfoWindow : public QWidget {
  Q_OBJECT

 public:
  InfoWindow(TorqSession& session, Dialogs& dialogs, QWidget* parent = nullptr);

  // The render loop's counter caption ("In view - ... Vertices.").
  void show_counters(const QString& caption);
  // Show mode switched by the 3D view (a drag, "Animate!"): the check box
  // follows.
  void show_show_mode(bool on);

  // Rebuilds the hierarchy tree from the selected model: one node per
  // frame of clump 0, under its parent frame, all expanded.
  void build_hierarchy();
  // The node of a frame of the selected model; invalid when it has none.
  QModelIndex frame_node(int frame) const;
  // The node pictures: 0 a frame that carries geometry, 1 one without.
  static QIcon node_icon(int index);

  QTabWidget* PageControl1;

  // Page "View".
  QLabel* label_primitivecount;
  QCheckBox* btn_lights;
  QCheckBox* box_noshadows;
  QCheckBox* box_anim;
  QCheckBox* box_show;
  QCheckBox* box_dummies;
  QCheckBox* box_reflections;
  QCheckBox* uvmap2;
  QCheckBox* owntex;
  QLabel* Label1;
  QLabel* Label4;
  ColourGrid* colors_dat;
  QCheckBox* box_overrideprim;
  ColourButton* box_overrideprimcolor;
  QCheckBox* box_overridesec;
  ColourButton* box_overrideseccolor;

  // Page "Special".
  QPushButton* btn_openall;
  QPushButton* btn_closeall;
  QWidget* panel_sliders;
  QWidget* Panel1;
  QSlider* lf;
  QSlider* lr;
  QSlider* rf;
  QSlider* rr;
  QSlider* bonnet;
  QSlider* boot;
  QSlider* misc_a;
  QSlider* misc_b;
  QListView* box_extras;

  // Page "Hierarchy".
  QTreeView* ObjectTree;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* build_view_page();
  QWidget* build_special_page();
  QWidget* build_hierarchy_page();
  QSlider* add_slider(QWidget* parent, const char* name, Qt::Orientation orientation, int minimum, int maximum,
                      const QRect& geometry, int render::PartSliders::*angle);
  void on_selection_loaded();
  void on_colours_changed();

  // Handlers, named after the events they serve.
  void colors_datClick(int column);
  void box_noshadowsClick();
  void box_animClick();
  void box_showClick();
  void uvmap2Click();
  void btn_openallClick();
  void btn_closeallClick();
  void pick_override_colour(ColourButton* button);

  TorqSession& session_;
  Dialogs& dialogs_;
  ColourSetModel* colours_ = nullptr;
  ExtrasModel* extras_ = nullptr;
  FrameTreeModel* frames_ = nullptr;
  bool shown_before_ = false;
};

}  // namespace torq::app
