// A PackageUi with scripted answers that records what it was asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "torq/packages/install/package_ui.h"

namespace torq::install::testing {

struct ScriptedUi : PackageUi {
  std::optional<fs::path> save_answer;
  std::string typed_description;
  bool confirm = true;

  int save_calls = 0;
  int textinput_calls = 0;
  std::string last_shown;
  std::string last_caption;
  bool last_read_only = false;
  std::vector<std::string> messages;

  // Counts the call and returns save_answer; left empty, it acts like a cancelled save dialog.
  std::optional<fs::path> savetrq() override {
    ++save_calls;
    return save_answer;
  }
  // Records what was shown. Only an editable dialog gets typed_description written back, and
  // confirm decides whether the dialog counts as accepted.
  bool textinput(std::string& text, const std::string& caption, bool read_only) override {
    ++textinput_calls;
    last_shown = text;
    last_caption = caption;
    last_read_only = read_only;
    if (!read_only) text = typed_description;
    return confirm;
  }
  void message(const std::string& text) override { messages.push_back(text); }
};

}  // namespace torq::install::testing
