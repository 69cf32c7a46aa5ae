/*
 * Joins a SimHost to the linked-in Plugin, attaching it on construction; game files come from the
 * host's folder.
 */
#include "sim_target.h"

namespace povcam::sim {

SimHostTarget::SimHostTarget(const std::filesystem::path& gameFolder) : host_(gameFolder), plugin_(host_) {
  plugin_.attach();
}

std::optional<std::vector<std::uint8_t>> SimHostTarget::gameFile(std::string_view name) const {
  return readGameFile(host_.gameFolder(), name);
}

}  // namespace povcam::sim
