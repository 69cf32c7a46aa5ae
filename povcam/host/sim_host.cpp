/*
 * Simulates the game process over two byte vectors, an executable image and a bump-allocated heap,
 * each addressed through locate(). Host routines and plugin routines live in maps keyed by
 * address, and dispatch() is the single entry point that checks the convention and slot count
 * before running one. Only host routine calls go into the call log. The constructor installs the
 * routines and then lays out the image: call instructions at the redirected sites, virtual-table
 * slots, unpatched code bytes, peds and HUD colours. runFrame() then reaches each site by decoding
 * whatever the image holds there, so a patch made through makeCall, patchBytes or
 * replaceVtableSlot changes which routine runs.
 */
#include "sim_host.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <algorithm>

#include "vc10_addresses.h"

namespace povcam {

namespace {

// allocate() throws std::bad_alloc once the heap would grow past 64 MiB in total.
constexpr std::size_t kHeapLimit = 64u * 1024u * 1024u;
// kTextQueue stops reading a string after this many UTF-16 units, even if no terminating zero has
// been found.
constexpr std::size_t kMaxTextLength = 1024;
constexpr float kFontAdvance = 10.0f;  // pixels between characters of a queued text

using Args = std::span<const HostWord>;

// A whole matrix, 16 floats row by row, as readMat and writeMat move it.
struct Mat {
    std::array<float, 16> m{};  // rows: right, forward, up, position
};

}  // namespace

// Sixteen characters hold "0x", up to eight hex digits and the terminating NUL.
std::string SimHost::hex(HostAddr address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(address));
    return text;
}

// The image covers the whole range 0x00400000 to 0x00A40000, which is 0x640000 bytes, all zero
// until layOutGame fills it.
SimHost::SimHost() : image_(kImageEnd - kImageBase, 0) {
    installRoutines();
    layOutGame();
}

// ---- memory --------------------------------------------------------------

const std::uint8_t* SimHost::locate(HostAddr address, std::size_t size) const {
    // Widening to 64 bits keeps begin plus size from wrapping. For example, address 0xFFFFFFFF
    // with size 2 gives end 0x100000001, which falls in neither region and so throws.
    const std::uint64_t begin = address;
    const std::uint64_t end = begin + size;
    // A range must lie wholly inside one region. A read that straddles the image end or the heap
    // end throws, even if its first bytes exist.
    if (begin >= kImageBase && end <= kImageEnd) return image_.data() + (begin - kImageBase);
    if (begin >= kHeapBase && end <= kHeapBase + heap_.size()) return heap_.data() + (begin - kHeapBase);
    throw std::out_of_range("simulated host: no memory at " + hex(address) + " (" +
                            std::to_string(size) + " bytes)");
}

// The non-const overload reuses the const lookup, so the range checks exist in one place.
std::uint8_t* SimHost::locate(HostAddr address, std::size_t size) {
    return const_cast<std::uint8_t*>(std::as_const(*this).locate(address, size));
}

void SimHost::readBytes(HostAddr address, std::span<std::uint8_t> out) const {
    // An empty span returns before locate, so a zero-length access at any address never throws.
    if (out.empty()) return;
    const std::uint8_t* from = locate(address, out.size());
    std::copy(from, from + out.size(), out.begin());
}

void SimHost::writeBytes(HostAddr address, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    const std::uint64_t end = static_cast<std::uint64_t>(address) + bytes.size();
    // The half-open ranges [address, end) and [kReadOnlyBegin, kReadOnlyEnd) overlap here. A write
    // that only touches one read-only byte is rejected too.
    if (address < kReadOnlyEnd && end > kReadOnlyBegin) {
        throw std::logic_error("simulated host: plain write to protected memory at " + hex(address));
    }
    std::uint8_t* to = locate(address, bytes.size());
    std::copy(bytes.begin(), bytes.end(), to);
}

// Patches skip the read-only check and are logged byte for byte, so tests can compare patchLog()
// against expected instructions.
void SimHost::patchBytes(HostAddr address, std::span<const std::uint8_t> bytes) {
    std::uint8_t* to = locate(address, bytes.size());
    std::copy(bytes.begin(), bytes.end(), to);
    patchLog_.push_back(PatchRecord{address, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
}

// The rel32 is measured from the end of the 5-byte instruction. For example, site 0x1000 and
// target 0x2000 give 0x2000 - 0x1005 = 0xFFB. A backward target wraps modulo 2^32, and
// callThroughSite undoes that wrap.
void SimHost::writeCallInstruction(HostAddr site, HostAddr target) {
    std::uint8_t* to = locate(site, 5);
    to[0] = 0xE8;
    storeLe32(to + 1, target - (site + 5));
}

// The record holds the five bytes as they now are in the image, opcode included.
void SimHost::makeCall(HostAddr site, HostAddr target) {
    writeCallInstruction(site, target);
    const std::uint8_t* written = locate(site, 5);
    patchLog_.push_back(PatchRecord{site, std::vector<std::uint8_t>(written, written + 5)});
}

// Goes through patchBytes, so the slot change is logged as a 4-byte record and bypasses the
// read-only check like any patch.
void SimHost::replaceVtableSlot(HostAddr slot, HostAddr routine) {
    std::array<std::uint8_t, 4> bytes{};
    storeLe32(bytes.data(), routine);
    patchBytes(slot, std::span<const std::uint8_t>(bytes));
}

HostAddr SimHost::allocate(std::size_t size) {
    // Sizes round up to a multiple of 16, and zero counts as one byte. Sizes 0 and 16 give 16, 17
    // gives 32, and 0x58 gives 0x60. Every address therefore stays 16-aligned from kHeapBase.
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + 15u) & ~std::size_t{15};
    if (heap_.size() + rounded > kHeapLimit) throw std::bad_alloc();
    // Addresses are handed out in increasing order and are never reused. resize zero-fills the new
    // bytes.
    const HostAddr address = kHeapBase + static_cast<HostAddr>(heap_.size());
    heap_.resize(heap_.size() + rounded, 0);
    return address;
}

// ---- routines ------------------------------------------------------------

HostAddr SimHost::pluginRoutineAddress(CallConv conv, std::size_t argCount, PluginRoutine routine) {
    // The address comes from the number of entries so far. The third routine registered gets
    // 0x10001000 + 32 = 0x10001020.
    const HostAddr address =
        kPluginRoutineBase + 16u * static_cast<HostAddr>(pluginRoutines_.size());
    pluginRoutines_[address] = PluginEntry{conv, argCount, std::move(routine)};
    return address;
}

void SimHost::defineRoutine(HostAddr address, Routine routine) {
    routines_[address] = std::move(routine);
}

// Plugin routines are looked up first, then host routines. A mismatch of convention or slot count
// throws before anything runs or is logged.
HostWord SimHost::dispatch(HostAddr target, CallConv conv, Args args, bool wantFloat,
                           float* floatResult) {
    auto check = [&](CallConv expectedConv, std::size_t expectedArgs) {
        if (expectedConv != conv || expectedArgs != args.size()) {
            throw std::logic_error("simulated host: call to " + hex(target) +
                                   " with the wrong convention or " + std::to_string(args.size()) +
                                   " argument slots (expects " + std::to_string(expectedArgs) + ")");
        }
    };
    // Plugin calls are not added to calls_ or callSequence_, so the log shows only the game's own
    // routines.
    if (auto plugin = pluginRoutines_.find(target); plugin != pluginRoutines_.end()) {
        check(plugin->second.conv, plugin->second.argCount);
        if (wantFloat) throw std::logic_error("simulated host: plugin routines return no float");
        // Copy: the routine may register further routines while it runs.
        const PluginRoutine routine = plugin->second.routine;
        return routine(args);
    }
    auto host = routines_.find(target);
    if (host == routines_.end()) {
        throw std::logic_error("simulated host: no routine at " + hex(target));
    }
    // Copied because a running routine may call defineRoutine on its own address. Replacing the
    // map entry would otherwise destroy the function object while it executes.
    const Routine routine = host->second;
    check(routine.conv, routine.argCount);
    // The call is logged once the convention check passes, even if the float or integer mismatch
    // below then throws.
    calls_[target].emplace_back(args.begin(), args.end());
    callSequence_.push_back(target);
    // A routine has either run or runFloat set. The caller's choice of call or callFloat must
    // match the one that is present.
    if (wantFloat) {
        if (!routine.runFloat) throw std::logic_error("simulated host: " + hex(target) + " returns no float");
        *floatResult = routine.runFloat(args);
        return 0;
    }
    if (!routine.run) throw std::logic_error("simulated host: " + hex(target) + " returns a float");
    return routine.run(args);
}

HostWord SimHost::call(CallConv conv, HostAddr target, Args args) {
    return dispatch(target, conv, args, false, nullptr);
}

float SimHost::callFloat(CallConv conv, HostAddr target, Args args) {
    float result = 0.0f;
    dispatch(target, conv, args, true, &result);
    return result;
}

// Callbacks are only stored here. runFrame and runTextureSetup invoke those registered at the two
// event sites, in registration order. Registering at any other address has no effect in the sim.
void SimHost::registerEvent(HostAddr callSite, EventCallback callback) {
    events_[callSite].push_back(std::move(callback));
}

std::size_t SimHost::callCount(HostAddr routine) const {
    auto found = calls_.find(routine);
    return found == calls_.end() ? 0 : found->second.size();
}

const std::vector<std::vector<HostWord>>& SimHost::callArgs(HostAddr routine) const {
    // The empty vector is static so the returned reference stays valid for a routine that was
    // never called.
    static const std::vector<std::vector<HostWord>> none;
    auto found = calls_.find(routine);
    return found == calls_.end() ? none : found->second;
}

// ---- input ---------------------------------------------------------------

std::int16_t SimHost::keyState(int virtualKey) {
    // Codes outside 0..255 name no key and are never down.
    if (virtualKey < 0 || virtualKey > 255) return 0;
    // -32768 is 0x8000 as a 16-bit value, so only the high bit, the "key down" bit, is set.
    return keysDown_.count(virtualKey) != 0 ? static_cast<std::int16_t>(-32768) : std::int16_t{0};
}

// keysDown_ is a set, so pressing twice or releasing a key that is not down changes nothing.
void SimHost::setKeyDown(int virtualKey, bool down) {
    if (down) {
        keysDown_.insert(virtualKey);
    } else {
        keysDown_.erase(virtualKey);
    }
}

// Builds the 16-byte state the pad routine copies out. Byte 0 is the left button, bytes 8 to 11
// are dx and bytes 12 to 15 are dy as float bit patterns, and every other byte is zero.
void SimHost::setMouse(bool leftButton, float dx, float dy) {
    mouse_.fill(0);
    mouse_[0] = leftButton ? 1 : 0;
    storeLe32(&mouse_[8], wordFromFloat(dx));
    storeLe32(&mouse_[12], wordFromFloat(dy));
}

// ---- drawing -------------------------------------------------------------

void SimHost::recordDraw(DrawCall call) { draws_.push_back(call); }

std::uint32_t SimHost::readColour(HostAddr pointer) const { return readDword(pointer); }

// Reads at most four pointers. If fewer are given, the remaining colours stay zero.
std::array<std::uint32_t, 4> SimHost::readColours(Args pointers) const {
    std::array<std::uint32_t, 4> colours{};
    for (std::size_t i = 0; i < colours.size() && i < pointers.size(); ++i) {
        colours[i] = readColour(pointers[i]);
    }
    return colours;
}

// ---- host routines -------------------------------------------------------

void SimHost::installRoutines() {
    // These routines need no result, so they return 0 in EAX.
    auto none = [](Args) -> HostWord { return 0; };
    auto define = [this](HostAddr address, CallConv conv, std::size_t argCount,
                         std::function<HostWord(Args)> run) {
        routines_[address] = Routine{conv, argCount, std::move(run), nullptr};
    };

    // Game routines around the redirected sites: observed through the call log.
    define(vc::kPedPreRender, CallConv::Thiscall, 1, none);
    define(vc::kPedAimProcess, CallConv::Thiscall, 1, none);
    define(vc::kAimRelease, CallConv::Thiscall, 1, none);
    define(vc::kCameraUpdate, CallConv::Thiscall, 1, none);
    define(vc::kFrameRender, CallConv::Cdecl, 0, none);
    // The pad update is the only place the scripted mouse bytes reach game memory, so setMouse
    // takes effect at the next frame's step 1.
    define(vc::kPadUpdate, CallConv::Cdecl, 0, [this](Args) -> HostWord {
        std::uint8_t* state = locate(vc::kMouseState, vc::kMouseStateSize);
        std::copy(mouse_.begin(), mouse_.end(), state);
        return 0;
    });

    // The sim keeps no skeleton: an update only shows up in the call log.
    define(vc::kSkeletonUpdate, CallConv::Thiscall, 1, none);

    // Reads all 16 floats, so the matrix must lie wholly inside mapped memory or locate throws.
    auto readMat = [this](HostAddr address) {
        Mat mat;
        for (int i = 0; i < 16; ++i) mat.m[i] = readFloat(address + 4u * static_cast<HostAddr>(i));
        return mat;
    };
    auto writeMat = [this](HostAddr address, const Mat& mat) {
        for (int i = 0; i < 16; ++i) writeFloat(address + 4u * static_cast<HostAddr>(i), mat.m[i]);
    };

    // Rotation: rows right, forward, up become the images of the x, y and z axes
    // under Rz(z) * Ry(y) * Rx(x); the position row is kept.
    define(vc::kMatrixRotate, CallConv::Thiscall, 4, [=](Args a) -> HostWord {
        // With x, y and z all 0, each sine is 0 and each cosine is 1, so the rows come out as the
        // identity.
        Mat mat = readMat(a[0]);
        const float x = floatFromWord(a[1]);
        const float y = floatFromWord(a[2]);
        const float z = floatFromWord(a[3]);
        const float cx = std::cos(x), sx = std::sin(x);
        const float cy = std::cos(y), sy = std::sin(y);
        const float cz = std::cos(z), sz = std::sin(z);
        const float r[3][3] = {
            {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
            {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
            {-sy, cy * sx, cy * cx},
        };
        for (int row = 0; row < 3; ++row) {
            // Indexing r[axis][row] transposes, so each row gets a column of the rotation. With z
            // = pi/2 and x = y = 0, the right row becomes (cz*cy, sz*cy, -sy) = (0, 1, 0).
            for (int axis = 0; axis < 3; ++axis) mat.m[row * 4 + axis] = r[axis][row];
            mat.m[row * 4 + 3] = 0.0f;
        }
        writeMat(a[0], mat);
        return a[0];
    });
    define(vc::kMatrixSetTranslation, CallConv::Thiscall, 4, [=](Args a) -> HostWord {
        Mat mat = readMat(a[0]);
        // Only floats 12 to 14 change. The rotation rows and float 15 are written back as they
        // were read.
        mat.m[12] = floatFromWord(a[1]);
        mat.m[13] = floatFromWord(a[2]);
        mat.m[14] = floatFromWord(a[3]);
        writeMat(a[0], mat);
        return a[0];
    });
    // Product out = a * b: b's axes and position expressed through a.
    define(vc::kMatrixProduct, CallConv::Cdecl, 3, [=](Args a) -> HostWord {
        // Argument 0 is the output, 1 the left matrix and 2 the right. Both inputs are read in
        // full before writing, so the output may be one of them.
        const Mat left = readMat(a[1]);
        const Mat right = readMat(a[2]);
        Mat out;
        for (int row = 0; row < 4; ++row) {
            for (int axis = 0; axis < 3; ++axis) {
                // Only the position row adds the left matrix's position. If left is the identity
                // moved by (5, 0, 0) and right's position is (1, 2, 3), the output position is (6,
                // 2, 3).
                float value = row == 3 ? left.m[12 + axis] : 0.0f;
                for (int k = 0; k < 3; ++k) value += right.m[row * 4 + k] * left.m[k * 4 + axis];
                out.m[row * 4 + axis] = value;
            }
            // The output's fourth column is forced to (0, 0, 0, 1) whatever the inputs hold.
            out.m[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
        }
        writeMat(a[0], out);
        return a[0];
    });
    // Angle of the vector (x, y) from the x axis, in [0, 2 pi).
    routines_[vc::kATanOfXY] = Routine{CallConv::Cdecl, 2, nullptr, [](Args a) {
        constexpr float kTwoPi = 6.28318531f;
        // Slot 0 is x and slot 1 is y. For (0, -1), atan2 gives -pi/2, and adding 2 pi yields 3
        // pi/2.
        float angle = std::atan2(floatFromWord(a[1]), floatFromWord(a[0]));
        if (angle < 0.0f) angle += kTwoPi;
        return angle;
    }};

    // Sprites: one dword, the texture.
    define(vc::kSpriteConstruct, CallConv::Thiscall, 1, [this](Args a) -> HostWord {
        // The single dword, the texture, starts as 0.
        writeDword(a[0], 0);
        return a[0];
    });
    // Thirteen slots: the sprite, eight corner coordinates (x and y for each of four corners),
    // then four colour pointers that are read at draw time.
    define(vc::kSpriteDrawQuad, CallConv::Thiscall, 13, [this](Args a) -> HostWord {
        DrawCall draw{DrawKind::SpriteQuad, a[0], {}, {}, 0};
        for (int i = 0; i < 8; ++i) draw.coords[i] = floatFromWord(a[1 + i]);
        draw.colours = readColours(a.subspan(9, 4));
        recordDraw(draw);
        return 0;
    });
    auto readRect = [this](HostAddr rect, DrawCall& draw) {
        for (int i = 0; i < 4; ++i) draw.coords[i] = readFloat(rect + 4u * static_cast<HostAddr>(i));
    };
    // One colour pointer is read for all four corners, so a rect records four equal colours.
    define(vc::kSpriteDrawRect, CallConv::Thiscall, 3, [=, this](Args a) -> HostWord {
        DrawCall draw{DrawKind::SpriteRect, a[0], {}, {}, 0};
        // Argument 1 points at four floats in memory, unlike the quad, whose coordinates come by
        // value.
        readRect(a[1], draw);
        draw.colours = {readColour(a[2]), readColour(a[2]), readColour(a[2]), readColour(a[2])};
        recordDraw(draw);
        return 0;
    });
    define(vc::kFillRect, CallConv::Cdecl, 2, [=, this](Args a) -> HostWord {
        DrawCall draw{DrawKind::FillRect, 0, {}, {}, 0};
        readRect(a[0], draw);
        draw.colours = {readColour(a[1]), readColour(a[1]), readColour(a[1]), readColour(a[1])};
        recordDraw(draw);
        return 0;
    });
    define(vc::kFontSpriteDraw, CallConv::Thiscall, 4, [this](Args a) -> HostWord {
        // Only the low 16 bits of slot 3 become the character.
        DrawCall draw{DrawKind::FontChar, a[0], {}, {}, static_cast<char16_t>(a[3])};
        draw.coords[0] = floatFromWord(a[1]);
        draw.coords[1] = floatFromWord(a[2]);
        recordDraw(draw);
        return 0;
    });
    // Each colour slot is cut to its low byte. Red goes lowest in memory, matching DrawCall's
    // colour order.
    define(vc::kMakeColour, CallConv::Thiscall, 5, [this](Args a) -> HostWord {
        const std::array<std::uint8_t, 4> rgba{static_cast<std::uint8_t>(a[1]), static_cast<std::uint8_t>(a[2]),
                                               static_cast<std::uint8_t>(a[3]), static_cast<std::uint8_t>(a[4])};
        // Goes through writeBytes, so the colour object must not lie in the read-only range.
        writeBytes(a[0], rgba);
        return a[0];
    });

    // Text: settings calls are only logged; queued texts are drawn character by
    // character through the font call site.
    define(vc::kTextStyle, CallConv::Cdecl, 1, none);
    define(vc::kTextColour, CallConv::Cdecl, 1, none);
    define(vc::kTextScale, CallConv::Cdecl, 2, none);
    define(vc::kTextSetupA, CallConv::Cdecl, 0, none);
    define(vc::kTextSetupB, CallConv::Cdecl, 0, none);
    define(vc::kTextWrapWidth, CallConv::Cdecl, 1, none);
    // Slots 0 and 1 are x and y as float bits, and slot 2 points at a UTF-16 string.
    define(vc::kTextQueue, CallConv::Cdecl, 3, [this](Args a) -> HostWord {
        QueuedText text{floatFromWord(a[0]), floatFromWord(a[1]), {}};
        // Reading stops at a zero unit or after 1024 units, so an unterminated string cannot run
        // on without bound.
        for (HostAddr at = a[2]; text.text.size() < kMaxTextLength; at += 2) {
            const char16_t unit = static_cast<char16_t>(readWord(at));
            if (unit == 0) break;
            text.text.push_back(unit);
        }
        queuedTexts_.push_back(std::move(text));
        return 0;
    });
    define(vc::kTextDrawQueued, CallConv::Cdecl, 0, [this](Args) -> HostWord {
        // The queue is moved out before drawing, so a font routine that queues more text adds it
        // to the next batch and not to the one being walked. clear() then gives the moved-from
        // vector a known empty state.
        const std::vector<QueuedText> texts = std::move(queuedTexts_);
        queuedTexts_.clear();
        for (const QueuedText& text : texts) {
            float x = text.x;
            for (char16_t unit : text.text) {
                const std::array<HostWord, 4> args{gameFontSprite_, wordFromFloat(x),
                                                   wordFromFloat(text.y), unit};
                // Each character goes through the font call site, not straight to kFontSpriteDraw,
                // so a plugin that redirected that site sees every character. The text "HUD" at x
                // = 600 is drawn at 600, 610 and 620.
                callThroughSite(vc::kFontSpriteSite, CallConv::Thiscall, args);
                x += kFontAdvance;
            }
        }
        return 0;
    });

    // Rasters and textures: small heap objects holding what they were made from.
    define(vc::kRasterCreate, CallConv::Cdecl, 4, [this](Args a) -> HostWord {
        // The raster is a 16-byte heap object holding the four arguments in order.
        const HostAddr raster = allocate(16);
        for (HostAddr i = 0; i < 4; ++i) writeDword(raster + 4 * i, a[i]);
        return raster;
    });
    define(vc::kTextureCreate, CallConv::Cdecl, 1, [this](Args a) -> HostWord {
        // The texture object is 0x58 bytes, 0x60 once allocated, and its first dword is the
        // argument.
        const HostAddr texture = allocate(0x58);
        writeDword(texture, a[0]);
        return texture;
    });
}

HostAddr SimHost::addPed(HostAddr preRenderSlot) {
    const HostAddr ped = allocate(kPedSize);
    // The table pointer is set so that table + 0x30 is the given slot. runFrame reads the same two
    // dwords back to find the pre-render routine, so replacing the slot redirects this ped.
    writeDword(ped, preRenderSlot - kPreRenderSlotOffset);  // the class's virtual table
    peds_.push_back(ped);
    return ped;
}

void SimHost::layOutGame() {
    // Writes straight into the image, bypassing writeBytes' read-only check and the patch log, so
    // the unpatched executable never shows up as patches.
    auto putImage = [this](HostAddr address, std::span<const std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), locate(address, bytes.size()));
    };
    auto putImageDword = [&](HostAddr address, std::uint32_t value) {
        std::array<std::uint8_t, 4> bytes{};
        storeLe32(bytes.data(), value);
        putImage(address, bytes);
    };

    // The executable's call instructions at the sites the plugin redirects.
    writeCallInstruction(vc::kAimSite, vc::kPedAimProcess);
    writeCallInstruction(vc::kColourCaptureSite, vc::kSpriteDrawQuad);
    for (HostAddr site : vc::kColourSubstituteSites) writeCallInstruction(site, vc::kSpriteDrawQuad);
    writeCallInstruction(vc::kCameraUpdateSite, vc::kCameraUpdate);
    writeCallInstruction(vc::kMouseCaptureSite, vc::kPadUpdate);
    writeCallInstruction(vc::kFrameSite, vc::kFrameRender);
    writeCallInstruction(vc::kFontSpriteSite, vc::kFontSpriteDraw);
    // Every pre-render slot starts pointing at the game's own routine.
    for (HostAddr slot : vc::kPedPreRenderSlots) putImageDword(slot, vc::kPedPreRender);

    // Code bytes in their unpatched state.
    putImageDword(vc::kAimCodeDword, vc::kAimCodeNormal);
    putImageDword(vc::kSpecialCodeDword, vc::kSpecialCodeTrue);
    const std::array<std::uint8_t, 1> fileStream{2};
    putImage(vc::kBmpStreamType, fileStream);
    // The off bytes of each patch are laid down, so the image starts in the state the plugin would
    // restore on switching the patch off.
    for (const vc::CodePatch& patch : vc::kHeadCameraPatches) {
        putImage(patch.address, std::span<const std::uint8_t>(patch.off.data(), patch.length));
    }
    for (const vc::CodePatch& patch : vc::kLookPatches) {
        putImage(patch.address, std::span<const std::uint8_t>(patch.off.data(), patch.length));
    }

    writeDword(vc::kScreenWidth, 800);
    writeDword(vc::kScreenHeight, 600);

    // The player first, then one ped of each other class.
    const HostAddr player = addPed(vc::kPedPreRenderSlots[4]);
    for (std::size_t i = 0; i < 4; ++i) addPed(vc::kPedPreRenderSlots[i]);
    writeByte(vc::kCurrentPlayer, 0);
    writePointer(vc::kPlayerInfos, player);

    hudSprite_ = allocate(4);
    gameFontSprite_ = allocate(4);
    for (std::size_t site = 0; site < hudColours_.size(); ++site) {
        for (std::size_t corner = 0; corner < 4; ++corner) {
            const HostAddr colour = allocate(4);
            // Each colour is distinct by site and corner. Site 1, corner 2 gives red 0x22, green
            // 0x80, blue 0x80 and alpha 0xFF, so tests can tell which site's colours a draw used.
            const std::array<std::uint8_t, 4> rgba{static_cast<std::uint8_t>(0x10 * (site + 1) + corner),
                                                   0x80, static_cast<std::uint8_t>(0x40 * corner), 0xFF};
            writeBytes(colour, rgba);
            hudColours_[site][corner] = colour;
        }
    }
}

// ---- frame driver --------------------------------------------------------

HostWord SimHost::callThroughSite(HostAddr site, CallConv conv, Args args) {
    // A site that no longer holds an E8 opcode throws instead of running anything.
    const std::uint8_t* code = locate(site, 5);
    if (code[0] != 0xE8) throw std::logic_error("simulated host: no call instruction at " + hex(site));
    // The unsigned addition wraps modulo 2^32, so a backward rel32 such as 0xFFFFF000 gives site +
    // 5 - 0x1000.
    const HostAddr target = site + 5 + loadLe32(code + 1);
    return dispatch(target, conv, args, false, nullptr);
}

void SimHost::runTextureSetup() {
    // Copy: a callback may register further events.
    const std::vector<EventCallback> callbacks = events_[vc::kTextureEventSite];
    for (const EventCallback& callback : callbacks) callback();
}

void SimHost::startGame() {
    // The guard makes the texture set-up event fire once, however often runFrame or startGame is
    // called. Only runTextureSetup repeats it.
    if (started_) return;
    started_ = true;
    runTextureSetup();
}

void SimHost::runFrame() {
    startGame();
    // The pad update runs first, so the game's mouse state holds this frame's scripted input
    // before any later step reads it.
    callThroughSite(vc::kMouseCaptureSite, CallConv::Cdecl, {});

    const std::vector<EventCallback> callbacks = events_[vc::kHeadCameraEventSite];
    for (const EventCallback& callback : callbacks) callback();

    const std::array<HostWord, 1> playerArg{player()};
    callThroughSite(vc::kAimSite, CallConv::Thiscall, playerArg);
    const std::array<HostWord, 1> cameraArg{vc::kCamera};
    callThroughSite(vc::kCameraUpdateSite, CallConv::Thiscall, cameraArg);

    for (HostAddr ped : peds_) {
        // The routine is found through the ped's table pointer at the time of the call, so a slot
        // replaced after addPed takes effect here.
        const HostAddr routine = readDword(readDword(ped) + kPreRenderSlotOffset);
        const std::array<HostWord, 1> pedArg{ped};
        // Dispatched directly rather than through a call site, since a table slot holds an
        // address, not a call instruction.
        dispatch(routine, CallConv::Thiscall, pedArg, false, nullptr);
    }

    const std::array<HostAddr, 4> hudSites{vc::kColourCaptureSite, vc::kColourSubstituteSites[0],
                                           vc::kColourSubstituteSites[1], vc::kColourSubstituteSites[2]};
    for (std::size_t i = 0; i < hudSites.size(); ++i) {
        // The quads sit 40 pixels apart and are 32 pixels square. For i = 0 the corners are (20,
        // 60), (52, 60), (20, 28) and (52, 28). For i = 3 the left edge is at 140.
        const float left = 20.0f + 40.0f * static_cast<float>(i);
        std::array<HostWord, 13> args{hudSprite_,
                                      wordFromFloat(left), wordFromFloat(60.0f),
                                      wordFromFloat(left + 32.0f), wordFromFloat(60.0f),
                                      wordFromFloat(left), wordFromFloat(28.0f),
                                      wordFromFloat(left + 32.0f), wordFromFloat(28.0f)};
        for (std::size_t c = 0; c < 4; ++c) args[9 + c] = hudColours_[i][c];
        callThroughSite(hudSites[i], CallConv::Thiscall, args);
    }
    // The text is pushed straight onto the queue rather than through kTextQueue, so that routine's
    // call log stays empty here. The queued-text draw is called at its own address, not through a
    // site.
    queuedTexts_.push_back(QueuedText{600.0f, 20.0f, u"HUD"});
    call(CallConv::Cdecl, vc::kTextDrawQueued, {});

    callThroughSite(vc::kFrameSite, CallConv::Cdecl, {});
    // The count goes up only after every step has returned. A frame that throws midway is not
    // counted.
    ++frames_;
}

}  // namespace povcam
