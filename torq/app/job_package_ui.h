// The package dialogs as seen from a job's worker thread: each call is
// carried to the window's thread and waited for.
#pragma once

#include "torq/app/job_runner.h"
#include "torq/packages/install/package_ui.h"

namespace torq::app {

class JobPackageUi : public install::PackageUi {
 public:
  JobPackageUi(install::PackageUi& ui, JobRunner& jobs) : ui_(ui), jobs_(jobs) {}

  std::optional<fs::path> savetrq() override {
    std::optional<fs::path> chosen;
    jobs_.on_gui_thread([&] { chosen = ui_.savetrq(); });
    return chosen;
  }
  bool textinput(std::string& text, const std::string& continue_caption, bool read_only) override {
    bool ok = false;
    jobs_.on_gui_thread([&] { ok = ui_.textinput(text, continue_caption, read_only); });
    return ok;
  }
  void message(const std::string& text) override {
    jobs_.on_gui_thread([&] { ui_.message(text); });
  }

 private:
  install::PackageUi& ui_;
  JobRunner& jobs_;
};

}  // namespace torq::app
