// The model files of the shared corpus of real game files, each with the
// texture dictionary it goes with where the corpus has one.
#pragma once

#include <filesystem>
#include <vector>

namespace torq::testsupport {

struct CorpusModel {
  std::filesystem::path dff;
  std::filesystem::path txd;  // empty when the corpus has none for it
  int game = 0;               // 0 III, 1 Vice City, 2 San Andreas
};

// Every .dff under <corpus>/dff/{iii,vc,sa}, sorted by path. The dictionary
// is the one with the model's name in the mirrored folder under
// <corpus>/txd, else the only dictionary there, else one with the model's
// name anywhere in that game's dictionaries. Empty when the corpus is
// absent.
std::vector<CorpusModel> corpus_models(const std::filesystem::path& corpus);

}  // namespace torq::testsupport
