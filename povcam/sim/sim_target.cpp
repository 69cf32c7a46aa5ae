#include "sim_target.h"

#include <fstream>
#include <iterator>

namespace povcam::sim {

SimHostTarget::SimHostTarget(const std::filesystem::path& gameFolder) : host_(gameFolder), plugin_(host_) {
    plugin_.attach();
}

std::optional<std::vector<std::uint8_t>> SimHostTarget::gameFile(std::string_view name) const {
    std::ifstream in(host_.gameFolder() / name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace povcam::sim
