#pragma once
// A stand-in for the game process, for tests and the povcam-sim command.
//
// Memory: a little-endian image of the executable's range 0x00400000-0x00A40000
// plus a heap from 0x20000000 for objects the host or the plugin allocates.
// The range 0x00401000-0x00696000 (code and virtual tables) is read-only for
// plain writes; only the patch operations may change it. Any access outside the
// two regions throws std::out_of_range.
//
// Routines: each host routine the plugin may reach is a C++ function with a
// declared calling convention and argument count; a call that does not match
// throws std::logic_error, as does a call to an address with no routine.
// Plugin routines get addresses from 0x10001000 upwards, 16 bytes apart.
//
// Frame driver: runFrame() reaches the redirected sites the way the game does,
// by decoding the call instruction or the virtual-table slot found there, so a
// site the plugin has not patched runs the host's own routine.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host.h"

namespace povcam {

class SimHost : public Host {
public:
    // Where the plugin's patch operations wrote, in order.
    struct PatchRecord {
        HostAddr address;
        std::vector<std::uint8_t> bytes;
    };

    enum class DrawKind : std::uint8_t { SpriteQuad, SpriteRect, FillRect, FontChar };

    struct DrawCall {
        DrawKind kind;
        HostAddr sprite;                       // 0 for FillRect
        std::array<float, 8> coords{};         // quad corners, rect (l, b, r, t), char (x, y)
        std::array<std::uint32_t, 4> colours{}; // RGBA bytes, red lowest
        char16_t character = 0;                // FontChar only
    };

    struct Routine {
        CallConv conv;
        std::size_t argCount;
        std::function<HostWord(std::span<const HostWord>)> run;
        std::function<float(std::span<const HostWord>)> runFloat;  // set for float results
    };

    // Layout choices of the simulated game.
    static constexpr HostAddr kImageBase = 0x00400000;
    static constexpr HostAddr kImageEnd = 0x00A40000;
    static constexpr HostAddr kReadOnlyBegin = 0x00401000;
    static constexpr HostAddr kReadOnlyEnd = 0x00696000;
    static constexpr HostAddr kHeapBase = 0x20000000;
    static constexpr HostAddr kPluginRoutineBase = 0x10001000;
    // Offset of the pre-render slot inside each ped class's virtual table.
    static constexpr HostAddr kPreRenderSlotOffset = 0x30;
    static constexpr std::uint32_t kPedSize = 0x700;

    SimHost();

    // Host interface.
    using Host::patchBytes;
    void readBytes(HostAddr address, std::span<std::uint8_t> out) const override;
    void writeBytes(HostAddr address, std::span<const std::uint8_t> bytes) override;
    void patchBytes(HostAddr address, std::span<const std::uint8_t> bytes) override;
    void makeCall(HostAddr site, HostAddr target) override;
    void replaceVtableSlot(HostAddr slot, HostAddr routine) override;
    HostAddr pluginRoutineAddress(CallConv conv, std::size_t argCount,
                                  PluginRoutine routine) override;
    HostWord call(CallConv conv, HostAddr target, std::span<const HostWord> args) override;
    float callFloat(CallConv conv, HostAddr target, std::span<const HostWord> args) override;
    void registerEvent(HostAddr callSite, EventCallback callback) override;
    std::int16_t keyState(int virtualKey) override;
    HostAddr allocate(std::size_t size) override;
    using Host::call;
    using Host::callFloat;

    // Frame driver. startGame() reaches the texture set-up call once (the game
    // does it when its renderer is up); runFrame() starts the game if needed and
    // then runs one frame:
    //   1. pad update (call site 0x4AB6CA) - writes the scripted mouse state;
    //   2. head camera event (0x4A5DA0);
    //   3. player control (call site 0x53739F, the player as this);
    //   4. camera update (call site 0x46C7A3, the camera as this);
    //   5. pre-render of every ped through its virtual-table slot;
    //   6. HUD: the sprite at 0x53F949, then those at 0x53F437, 0x53F590,
    //      0x53F63B, each with its own four colours; the HUD text "HUD" queued
    //      and drawn, one character at a time through call site 0x551A6E;
    //   7. frame render (call site 0x4A608E).
    void startGame();
    void runFrame();
    void runTextureSetup();  // the texture set-up call again, as a restart of the renderer would
    HostWord callThroughSite(HostAddr site, CallConv conv, std::span<const HostWord> args);

    // Scripted input.
    void setKeyDown(int virtualKey, bool down);
    void releaseAllKeys() { keysDown_.clear(); }
    void setMouseState(const std::array<std::uint8_t, 16>& state) { mouse_ = state; }
    void setMouse(bool leftButton, float dx, float dy);

    // Replaces or adds a host routine (tests use it to observe calls).
    void defineRoutine(HostAddr address, Routine routine);

    // What happened.
    const std::vector<PatchRecord>& patchLog() const { return patchLog_; }
    const std::vector<DrawCall>& draws() const { return draws_; }
    void clearDraws() { draws_.clear(); }
    std::size_t callCount(HostAddr routine) const;
    const std::vector<std::vector<HostWord>>& callArgs(HostAddr routine) const;
    // Every host routine called, in order.
    const std::vector<HostAddr>& callSequence() const { return callSequence_; }
    int framesRun() const { return frames_; }

    // Objects of the simulated game.
    HostAddr player() const { return peds_.front(); }
    const std::vector<HostAddr>& peds() const { return peds_; }
    HostAddr hudSprite() const { return hudSprite_; }
    HostAddr gameFontSprite() const { return gameFontSprite_; }
    // The colour pointers the HUD passes at each sprite site (capture site first).
    const std::array<std::array<HostAddr, 4>, 4>& hudColours() const { return hudColours_; }

    static std::string hex(HostAddr address);

private:
    std::uint8_t* locate(HostAddr address, std::size_t size);
    const std::uint8_t* locate(HostAddr address, std::size_t size) const;
    void writeCallInstruction(HostAddr site, HostAddr target);
    HostWord dispatch(HostAddr target, CallConv conv, std::span<const HostWord> args,
                      bool wantFloat, float* floatResult);
    void recordDraw(DrawCall call);
    void installRoutines();
    void layOutGame();
    HostAddr addPed(HostAddr preRenderSlot);
    std::array<std::uint32_t, 4> readColours(std::span<const HostWord> pointers) const;
    std::uint32_t readColour(HostAddr pointer) const;

    struct PluginEntry {
        CallConv conv;
        std::size_t argCount;
        PluginRoutine routine;
    };
    struct QueuedText {
        float x;
        float y;
        std::u16string text;
    };

    std::vector<std::uint8_t> image_;
    std::vector<std::uint8_t> heap_;
    std::map<HostAddr, Routine> routines_;
    std::map<HostAddr, PluginEntry> pluginRoutines_;
    std::map<HostAddr, std::vector<EventCallback>> events_;
    std::map<HostAddr, std::vector<std::vector<HostWord>>> calls_;
    std::vector<HostAddr> callSequence_;
    std::vector<PatchRecord> patchLog_;
    std::vector<DrawCall> draws_;
    std::vector<QueuedText> queuedTexts_;
    std::set<int> keysDown_;
    std::array<std::uint8_t, 16> mouse_{};
    std::vector<HostAddr> peds_;
    HostAddr hudSprite_ = 0;
    HostAddr gameFontSprite_ = 0;
    std::array<std::array<HostAddr, 4>, 4> hudColours_{};
    bool started_ = false;
    int frames_ = 0;
};

}  // namespace povcam
