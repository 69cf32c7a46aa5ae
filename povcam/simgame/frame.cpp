/*
 * Runs a simulated frame by calling each site through GameContext, so the call instruction or
 * virtual-table slot found there decides which routine runs. ctx.state carries over between
 * frames: the started flag, the clock, the frame count and the draw list.
 */
#include "frame.h"

#include <cmath>

#include "../host/vc10_addresses.h"
#include "skeleton.h"

namespace povcam::simgame {

void runTextureSetup(GameContext& ctx) { ctx.calls.callSite(vc::kTextureEventSite, CallConv::Cdecl, {}); }

// The started flag makes the texture set-up run only once, on the first frame.
void runFrame(GameContext& ctx) {
  if (!ctx.state.started) {
    ctx.state.started = true;
    runTextureSetup(ctx);
  }
  HostMemory& m = ctx.memory;
  // The clock advances only from the second frame on, and is rounded only when written. With 16.6
  // ms frames, frames 2 and 3 write start+16.6 and start+33.2 rounded, so no fraction is lost
  // between frames.
  if (ctx.state.framesRun > 0) ctx.state.clock += ctx.state.frameMs;
  m.writeDword(vc::kClockMs, static_cast<std::uint32_t>(std::llround(ctx.state.clock)));
  resetPose(m);

  ctx.calls.callSite(vc::kMouseCaptureSite, CallConv::Cdecl, {});
  ctx.calls.callSite(vc::kHeadCameraEventSite, CallConv::Cdecl, {});
  const std::array<HostWord, 1> player{kCharacter};
  ctx.calls.callSite(vc::kAimSite, CallConv::Thiscall, player);
  const std::array<HostWord, 1> camera{vc::kCamera};
  ctx.calls.callSite(vc::kCameraUpdateSite, CallConv::Thiscall, camera);

  // Reads each ped's virtual table from its first dword and then the slot at kPreRenderSlotOffset,
  // so a replaced slot is the one called.
  for (HostAddr ped : peds()) {
    const HostAddr routine = m.readPointer(m.readPointer(ped) + kPreRenderSlotOffset);
    const std::array<HostWord, 1> pedArg{ped};
    ctx.calls.callAddress(routine, CallConv::Thiscall, pedArg);
  }

  const std::array<HostAddr, 4> hudSites{vc::kColourCaptureSite, vc::kColourSubstituteSites[0],
                                         vc::kColourSubstituteSites[1], vc::kColourSubstituteSites[2]};
  // Sprite i spans x from 20+40i to 20+40i+32 (20, 60, 100, 140 on the left) and y from 28 to 60.
  // Its four colour addresses sit at kHudColours + 16i + 4c.
  for (std::size_t i = 0; i < hudSites.size(); ++i) {
    const float left = 20.0f + 40.0f * static_cast<float>(i);
    std::array<HostWord, 13> args{
        kHudSprite,           wordFromFloat(left), wordFromFloat(60.0f), wordFromFloat(left + 32.0f),
        wordFromFloat(60.0f), wordFromFloat(left), wordFromFloat(28.0f), wordFromFloat(left + 32.0f),
        wordFromFloat(28.0f)};
    for (HostAddr c = 0; c < 4; ++c) args[9 + c] = kHudColours + 16 * static_cast<HostAddr>(i) + 4 * c;
    ctx.calls.callSite(hudSites[i], CallConv::Thiscall, args);
  }
  const std::array<HostWord, 3> hudText{wordFromFloat(600.0f), wordFromFloat(20.0f), kHudText};
  ctx.calls.callAddress(vc::kTextQueue, CallConv::Cdecl, hudText);
  ctx.calls.callAddress(vc::kTextDrawQueued, CallConv::Cdecl, {});

  // Marked just before the frame site, so draws made inside it can be told apart from the HUD
  // draws above. framesRun counts up only if that call returns.
  ctx.state.frameWrapperDrawsBegin = ctx.state.draws.size();
  ctx.calls.callSite(vc::kFrameSite, CallConv::Cdecl, {});
  ++ctx.state.framesRun;
}

}  // namespace povcam::simgame
