#pragma once
// A screen picture as a PNG file (8-bit RGB, no time stamp or other chunk that
// would change between runs), written beside the target and renamed over it.

#include <filesystem>

#include "../simgame/screen.h"

namespace povcam::sim {

// Throws std::runtime_error naming the file and the cause.
void writePng(const std::filesystem::path& file, const simgame::ScreenImage& image);

}  // namespace povcam::sim
