// Model selection: loading the selected list entry (its model and texture
// dictionary from the archive, the car's facts, colours and handling
// flags), and the list logic around it (which list is shown, the search,
// clicks on entries).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torq/catalogue/context.h"
#include "torq/catalogue/state.h"

namespace torq::catalogue {

// The error text when the archive cannot be read during a selection; the
// program ends after showing it ("\r" is one carriage return).
extern const char* const kExportFailedMessage;

// The fixed names of the two temporary files of a selection.
inline constexpr const char* kModelTempName = "STFU.BMP";
inline constexpr const char* kTextureTempName = "NOOB.BMP";

// Vice City's helicopters, by model id.
inline constexpr std::int32_t kViceCityHeliIds[9] = {155, 177, 199, 217, 218, 227, 165, 231, 195};

// Index in the archive of the last reload of the first entry whose name
// equals `name` ignoring case; nullopt when there is none or no archive
// (entry 0 is a real entry, not "absent").
std::optional<std::size_t> imgfind(const CatalogueState& state, std::string_view name);

// Writes the archive entry of that name (looked up with imgfind in the
// archive of the last reload, without opening it again) to `dest`. Returns
// the entry's index. Throws CatalogueError when the archive has no such
// entry, cannot be read, or the written file is missing or empty.
std::size_t export_entry(const CatalogueState& state, std::string_view entry_name, const fs::path& dest);

// The caption of a list entry: model name with its first letter (a-z) in
// upper case, then " (", the id, ")". "Landstal (400)".
std::string entry_caption(std::string_view model_id, std::string_view model_name);

// Field 1 (the model name) of a list line: what the list draws.
std::string entry_model_name(std::string_view line);

// Why no entry of the archive can be loaded: "models\gta3.img is missing"
// when the file is not in the game folder, "models\gta3.img could not be
// opened" when the last reload could not read it; "" when it is open.
std::string archive_problem(const CatalogueState& state, const GameFolder& game);

// What a selection reads: everything, or all but the entry's model and
// texture dictionary (`facts_only`: for a start that selects another entry
// straight after, so that no model is read only to be replaced).
enum class SelectionLoad { everything, facts_only };

// Loads the selected entry of the list (the list click). It becomes the
// selection's entry (the caption names it) first, whatever happens after;
// a model that cannot be shown (entry missing, no archive, unreadable model
// or dictionary) leaves the reason in the selection's notice and in the
// result's message. Ends early, with the state set so far, when a step
// fails; model_loading is cleared however it ends. Car facts, colours and
// handling flags are set only for the cars list.
SelectionResult select_entry(CatalogueState& state, const EngineContext& context, ListKind list,
                             SelectionLoad load = SelectionLoad::everything);

// A click on an entry: selects position `index` (nothing when it is outside
// the list) and loads it.
SelectionResult click_entry(CatalogueState& state, const EngineContext& context, ListKind list, int index);

// The list buttons: shows that list, hides the other two, selects its
// first entry and loads it. The cars and weapons buttons then set
// active_list (to the visible one of the two); the pedestrians button does
// not change it.
SelectionResult show_list(CatalogueState& state, const EngineContext& context, ListKind list,
                          SelectionLoad load = SelectionLoad::everything);

// The search box: in the cars list when it is shown, otherwise in the
// weapons list, selects and loads the first entry whose model name contains
// `text` ignoring case. Nothing happens for an empty text or no match
// (status no_entry).
SelectionResult find_in_list(CatalogueState& state, const EngineContext& context, std::string_view text);

// The colour pick: body colours from the chosen colour set of the selected
// car (white for a car without colours), then the override options.
void colour_pick(CatalogueState& state);

}  // namespace torq::catalogue
