/*
 * Walks the corpus's dff folders for III, Vice City and San Andreas, pairs each model with a
 * dictionary chosen by matching_txd, and returns the list sorted by model path. The folder checks
 * take an error_code, so a missing game folder or corpus is skipped and gives fewer or no entries.
 */
#include "torq/testsupport/corpus_models.h"

#include <algorithm>
#include <string>

#include "torq/core/text.h"

namespace torq::testsupport {

namespace fs = std::filesystem;

namespace {

// Only the file's extension is lower-cased, so ext must be given lower-case with its dot: "X.DFF"
// matches ".dff".
bool has_extension(const fs::path& p, const char* ext) { return ascii_lower(p.extension().string()) == ext; }

fs::path matching_txd(const fs::path& corpus, const fs::path& dff, const std::string& game) {
  // The model's folder relative to corpus/dff, re-rooted under corpus/txd:
  // corpus/dff/vc/cars/a.dff gives corpus/txd/vc/cars.
  const fs::path mirrored = corpus / "txd" / fs::relative(dff.parent_path(), corpus / "dff");
  const std::string stem = ascii_lower(dff.stem().string());
  std::vector<fs::path> in_folder;
  std::error_code ec;
  if (fs::is_directory(mirrored, ec))
    for (const auto& e : fs::directory_iterator(mirrored))
      if (has_extension(e.path(), ".txd")) in_folder.push_back(e.path());
  for (const auto& p : in_folder)
    if (ascii_lower(p.stem().string()) == stem) return p;
  // With no name match, a lone dictionary in the folder is taken; two or more unmatched ones fall
  // through to the game-wide search.
  if (in_folder.size() == 1) return in_folder.front();
  if (!fs::is_directory(corpus / "txd" / game, ec)) return {};
  // The first dictionary with the model's name in iteration order wins; that order is unspecified,
  // so duplicate names resolve arbitrarily.
  for (const auto& e : fs::recursive_directory_iterator(corpus / "txd" / game))
    if (has_extension(e.path(), ".txd") && ascii_lower(e.path().stem().string()) == stem) return e.path();
  return {};
}

}  // namespace

std::vector<CorpusModel> corpus_models(const fs::path& corpus) {
  std::vector<CorpusModel> models;
  std::error_code ec;
  // Each folder name with the number stored in CorpusModel::game.
  const std::pair<const char*, int> games[] = {{"iii", 0}, {"vc", 1}, {"sa", 2}};
  for (const auto& [folder, game] : games) {
    if (!fs::is_directory(corpus / "dff" / folder, ec)) continue;
    for (const auto& e : fs::recursive_directory_iterator(corpus / "dff" / folder))
      if (e.is_regular_file() && has_extension(e.path(), ".dff"))
        models.push_back({e.path(), matching_txd(corpus, e.path(), folder), game});
  }
  // Sorting by path makes the order independent of directory iteration.
  std::sort(models.begin(), models.end(), [](const auto& a, const auto& b) { return a.dff < b.dff; });
  return models;
}

}  // namespace torq::testsupport
