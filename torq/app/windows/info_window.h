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

  // The controls, for tests (object names in brackets).
  QTabWidget* pages() const { return pages_; }  // PageControl1
  // Page "View".
  QLabel* counters() const { return counters_; }                                          // label_primitivecount
  QCheckBox* lights_box() const { return lights_box_; }                                   // btn_lights
  QCheckBox* no_shadows_box() const { return no_shadows_box_; }                           // box_noshadows
  QCheckBox* animate_box() const { return animate_box_; }                                 // box_anim
  QCheckBox* show_mode_box() const { return show_mode_box_; }                             // box_show
  QCheckBox* dummies_box() const { return dummies_box_; }                                 // box_dummies
  QCheckBox* reflections_box() const { return reflections_box_; }                         // box_reflections
  QCheckBox* uv_map2_box() const { return uv_map2_box_; }                                 // uvmap2
  QCheckBox* own_texture_box() const { return own_texture_box_; }                         // owntex
  QLabel* colours_caption() const { return colours_caption_; }                            // Label1
  QLabel* no_colours_label() const { return no_colours_label_; }                          // Label4
  ColourGrid* colour_grid() const { return colour_grid_; }                                // colors_dat
  QCheckBox* override_primary_box() const { return override_primary_box_; }               // box_overrideprim
  ColourButton* override_primary_colour() const { return override_primary_colour_; }      // box_overrideprimcolor
  QCheckBox* override_secondary_box() const { return override_secondary_box_; }           // box_overridesec
  ColourButton* override_secondary_colour() const { return override_secondary_colour_; }  // box_overrideseccolor
  // Page "Special".
  QPushButton* open_all_button() const { return open_all_button_; }    // btn_openall
  QPushButton* close_all_button() const { return close_all_button_; }  // btn_closeall
  QWidget* sliders_panel() const { return sliders_panel_; }            // panel_sliders
  QWidget* spare_parts_panel() const { return spare_parts_panel_; }    // Panel1
  QSlider* lf_slider() const { return lf_slider_; }                    // lf (door_lf)
  QSlider* lr_slider() const { return lr_slider_; }                    // lr (door_lr)
  QSlider* rf_slider() const { return rf_slider_; }                    // rf (door_rf)
  QSlider* rr_slider() const { return rr_slider_; }                    // rr (door_rr)
  QSlider* bonnet_slider() const { return bonnet_slider_; }            // bonnet
  QSlider* boot_slider() const { return boot_slider_; }                // boot
  QSlider* misc_a_slider() const { return misc_a_slider_; }            // misc_a
  QSlider* misc_b_slider() const { return misc_b_slider_; }            // misc_b
  QListView* extras_list() const { return extras_list_; }              // box_extras
  // Page "Hierarchy".
  QTreeView* hierarchy_tree() const { return hierarchy_tree_; }  // ObjectTree

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* build_view_page();
  QWidget* build_special_page();
  QWidget* build_hierarchy_page();
  QSlider* add_slider(QWidget* parent, const char* name, Qt::Orientation orientation, int minimum, int maximum,
                      int render::PartSliders::*angle);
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
  QTabWidget* pages_ = nullptr;
  QLabel* counters_ = nullptr;
  QCheckBox* lights_box_ = nullptr;
  QCheckBox* no_shadows_box_ = nullptr;
  QCheckBox* animate_box_ = nullptr;
  QCheckBox* show_mode_box_ = nullptr;
  QCheckBox* dummies_box_ = nullptr;
  QCheckBox* reflections_box_ = nullptr;
  QCheckBox* uv_map2_box_ = nullptr;
  QCheckBox* own_texture_box_ = nullptr;
  QLabel* colours_caption_ = nullptr;
  QLabel* no_colours_label_ = nullptr;
  ColourGrid* colour_grid_ = nullptr;
  QCheckBox* override_primary_box_ = nullptr;
  ColourButton* override_primary_colour_ = nullptr;
  QCheckBox* override_secondary_box_ = nullptr;
  ColourButton* override_secondary_colour_ = nullptr;
  QPushButton* open_all_button_ = nullptr;
  QPushButton* close_all_button_ = nullptr;
  QWidget* sliders_panel_ = nullptr;
  QWidget* spare_parts_panel_ = nullptr;
  QSlider* lf_slider_ = nullptr;
  QSlider* lr_slider_ = nullptr;
  QSlider* rf_slider_ = nullptr;
  QSlider* rr_slider_ = nullptr;
  QSlider* bonnet_slider_ = nullptr;
  QSlider* boot_slider_ = nullptr;
  QSlider* misc_a_slider_ = nullptr;
  QSlider* misc_b_slider_ = nullptr;
  QListView* extras_list_ = nullptr;
  QTreeView* hierarchy_tree_ = nullptr;
  ColourSetModel* colours_ = nullptr;
  ExtrasModel* extras_ = nullptr;
  FrameTreeModel* frames_ = nullptr;
  bool shown_before_ = false;
};

}  // namespace torq::app
