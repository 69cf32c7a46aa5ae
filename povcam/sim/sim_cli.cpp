#include "sim_cli.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <sstream>

#include "../host/sim_host.h"
#include "../src/plugin.h"

namespace povcam::sim {

const char* const kUsage =
    "usage: povcam-sim [--frames N] [--keys VK1,VK2@FROM-TO]...\n"
    "\n"
    "Loads the povcam plugin into a simulated Vice City 1.0 with the current\n"
    "directory as the game's directory (povcam.cfg is read and written there),\n"
    "runs N frames (default 1) and prints JSON: every memory write the plugin made\n"
    "through its patch operations, in order, and per frame whether the menu is\n"
    "open and how many draw calls the frame made.\n"
    "\n"
    "  --frames N              number of frames to run (0 to 1000000)\n"
    "  --keys VK1,VK2@FROM-TO  hold these virtual keys (decimal or 0x hex, 0 to 255)\n"
    "                          during frames FROM to TO, counted from 1; repeatable\n"
    "  --help                  show this text\n";

namespace {

constexpr int kMaxFrames = 1000000;

int parseNumber(std::string_view text, const char* what) {
    int base = 10;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0) {
        throw UsageError(std::string("invalid ") + what + ": '" + std::string(text) + "'");
    }
    return value;
}

std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char pair[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(byte));
        text += pair;
    }
    return text;
}

}  // namespace

KeyHold parseKeyHold(std::string_view text) {
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) throw UsageError("--keys needs VK1,VK2@FROM-TO, got '" + std::string(text) + "'");
    const std::string_view keyList = text.substr(0, at);
    const std::string_view range = text.substr(at + 1);
    KeyHold hold;
    std::size_t start = 0;
    while (start <= keyList.size()) {
        const std::size_t comma = keyList.find(',', start);
        const std::string_view key =
            keyList.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const int code = parseNumber(key, "virtual key");
        if (code > 255) throw UsageError("virtual key out of range 0 to 255: '" + std::string(key) + "'");
        hold.keys.push_back(code);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos) throw UsageError("--keys needs a frame range FROM-TO, got '" + std::string(range) + "'");
    hold.from = parseNumber(range.substr(0, dash), "first frame");
    hold.to = parseNumber(range.substr(dash + 1), "last frame");
    if (hold.from < 1 || hold.to < hold.from) {
        throw UsageError("frame range must satisfy 1 <= FROM <= TO: '" + std::string(range) + "'");
    }
    return hold;
}

Options parseArguments(std::span<const std::string_view> args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--frames" || arg == "--keys") {
            if (i + 1 >= args.size()) throw UsageError(std::string(arg) + " needs a value");
            const std::string_view value = args[++i];
            if (arg == "--frames") {
                options.frames = parseNumber(value, "frame count");
                if (options.frames > kMaxFrames) throw UsageError("frame count above 1000000");
            } else {
                options.holds.push_back(parseKeyHold(value));
            }
        } else {
            throw UsageError("unknown argument '" + std::string(arg) + "'");
        }
    }
    return options;
}

std::string runSimulation(const Options& options, const std::filesystem::path& gameFolder) {
    SimHost host(gameFolder);
    Plugin plugin(host);
    plugin.attach();

    std::ostringstream frames;
    for (int frame = 1; frame <= options.frames; ++frame) {
        host.releaseAllKeys();
        for (const KeyHold& hold : options.holds) {
            if (frame < hold.from || frame > hold.to) continue;
            for (int key : hold.keys) host.setKeyDown(key, true);
        }
        host.clearDraws();
        host.runFrame();
        // Texts are drawn character by character; a text itself is no draw.
        const auto draws = std::count_if(host.draws().begin(), host.draws().end(),
                                         [](const SimHost::DrawCall& d) { return d.kind != SimHost::DrawKind::Text; });
        host.clearDraws();
        if (frame > 1) frames << ',';
        frames << "{\"menu_open\":" << (plugin.menuOpen != 0 ? "true" : "false") << ",\"draws\":" << draws
               << '}';
    }

    std::ostringstream json;
    json << "{\"patches\":[";
    bool first = true;
    for (const SimHost::PatchRecord& patch : host.patchLog()) {
        if (!first) json << ',';
        first = false;
        json << "{\"address\":\"" << SimHost::hex(patch.address) << "\",\"bytes\":\"" << hexBytes(patch.bytes)
             << "\"}";
    }
    json << "],\"frames\":[" << frames.str() << "]}\n";
    return json.str();
}

int runCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
               const std::filesystem::path& gameFolder) {
    Options options;
    try {
        options = parseArguments(args);
    } catch (const UsageError& error) {
        err << "povcam-sim: " << error.what() << '\n' << kUsage;
        return 2;
    }
    if (options.help) {
        out << kUsage;
        return 0;
    }
    try {
        out << runSimulation(options, gameFolder);
    } catch (const std::exception& error) {
        err << "povcam-sim: " << error.what() << '\n';
        return 1;
    }
    if (!out) {
        err << "povcam-sim: cannot write the report\n";
        return 1;
    }
    return 0;
}

}  // namespace povcam::sim
