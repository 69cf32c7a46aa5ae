// `render` and `render-file` as torq-cli lists them. torq-cli itself links
// no drawing code: its entries start torq-cli-render (render_launch.cpp),
// which registers the same commands with the code that draws
// (cmd_render.cpp), so both print the same help and the same messages.
#pragma once

#include <functional>

#include "torq/cli/cli.h"

namespace torq::cli {

Command render_command(std::function<int(Context&)> run);
Command render_file_command(std::function<int(Context&)> run);

// The file name of the drawing program torq-cli starts for these commands.
inline constexpr const char* kRenderProgramName = "torq-cli-render";

}  // namespace torq::cli
