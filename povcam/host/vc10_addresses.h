#pragma once
// Fixed addresses of the Vice City 1.0 executable that the plugin relies on.
// They are used as they are: the plugin checks no game version.

#include <array>
#include <cstdint>

#include "host.h"

namespace povcam::vc {

// Virtual-table slots of the ped classes that hold the pre-render routine.
inline constexpr std::array<HostAddr, 5> kPedPreRenderSlots{0x691BDC, 0x691D14, 0x691DA8,
                                                           0x69275C, 0x694DA0};
inline constexpr HostAddr kPedPreRender = 0x4FE4C0;

// Redirected call sites and the host routine each of them called originally.
inline constexpr HostAddr kAimSite = 0x53739F;
inline constexpr HostAddr kPedAimProcess = 0x505790;
inline constexpr HostAddr kColourCaptureSite = 0x53F949;
inline constexpr std::array<HostAddr, 3> kColourSubstituteSites{0x53F437, 0x53F590, 0x53F63B};
inline constexpr HostAddr kSpriteDrawQuad = 0x5779B0;  // this, 8 floats, 4 colour pointers
inline constexpr HostAddr kCameraUpdateSite = 0x46C7A3;
inline constexpr HostAddr kCameraUpdate = 0x48351A;
inline constexpr HostAddr kMouseCaptureSite = 0x4AB6CA;
inline constexpr HostAddr kPadUpdate = 0x4AD820;
inline constexpr HostAddr kFrameSite = 0x4A608E;
inline constexpr HostAddr kFrameRender = 0x4A6190;
inline constexpr HostAddr kFontSpriteSite = 0x551A6E;
inline constexpr HostAddr kFontSpriteDraw = 0x577B90;

// Host calls the modding kit's events are bound to.
inline constexpr HostAddr kHeadCameraEventSite = 0x4A5DA0;
inline constexpr HostAddr kTextureEventSite = 0x4A4B28;

// Code dwords the aim wrapper rewrites around the host's aim processing.
inline constexpr HostAddr kAimCodeDword = 0x508E08;
inline constexpr std::uint32_t kAimCodeNormal = 0x00022264;
inline constexpr std::uint32_t kAimCodeFirstPerson = 0x00024EC4;
inline constexpr HostAddr kSpecialCodeDword = 0x55760A;
inline constexpr std::uint32_t kSpecialCodeTrue = 0x00A0D924;
inline constexpr std::uint32_t kSpecialCodeFalse = 0x00688640;
inline constexpr HostAddr kAimRelease = 0x52DBE0;

// Data.
inline constexpr HostAddr kHudColourMode = 0x978810;    // dword; 0 = substitute colours
inline constexpr HostAddr kMenuMouseBlock = 0x869668;   // byte; non-zero keeps the mouse
inline constexpr HostAddr kMouseState = 0x94D788;       // 16 bytes
inline constexpr std::uint32_t kMouseStateSize = 16;
inline constexpr HostAddr kScreenWidth = 0x9B48E4;
inline constexpr HostAddr kScreenHeight = 0x9B48E8;
inline constexpr HostAddr kPlayerInfos = 0x94AD28;      // character pointer of player 0
inline constexpr HostAddr kPlayerInfoStride = 0x170;
inline constexpr HostAddr kCurrentPlayer = 0xA10AFB;    // byte
inline constexpr HostAddr kPad = 0x7DBCB0;
inline constexpr HostAddr kPadAimWord = kPad + 0x22;
inline constexpr HostAddr kCamera = 0x7E4688;

// Routines of the game's math, skeleton, sprite and texture code.
inline constexpr HostAddr kMatrixRotate = 0x4DF240;     // this = matrix, x, y, z (radians)
inline constexpr HostAddr kMatrixSetTranslation = 0x4DF6B0;
inline constexpr HostAddr kMatrixProduct = 0x4DE6C0;    // out, a, b
inline constexpr HostAddr kATanOfXY = 0x4A55E0;         // x, y -> radians
inline constexpr HostAddr kSkeletonUpdate = 0x489330;   // this = character
inline constexpr HostAddr kSpriteConstruct = 0x578A60;
inline constexpr HostAddr kSpriteDrawRect = 0x578710;   // this, rect, colour
inline constexpr HostAddr kFillRect = 0x577B00;         // rect, colour
inline constexpr HostAddr kMakeColour = 0x541570;       // this = colour, r, g, b, a
inline constexpr HostAddr kRasterCreate = 0x655490;     // width, height, depth, format
inline constexpr HostAddr kTextureCreate = 0x64DE60;    // raster
inline constexpr HostAddr kBmpStreamType = 0x657885;    // 2 = file name, 3 = memory

// Text routines of the game's font code.
inline constexpr HostAddr kTextStyle = 0x54FFE0;
inline constexpr HostAddr kTextColour = 0x550170;
inline constexpr HostAddr kTextScale = 0x550230;
inline constexpr HostAddr kTextSetupA = 0x5500D0;
inline constexpr HostAddr kTextSetupB = 0x550020;
inline constexpr HostAddr kTextWrapWidth = 0x550100;
inline constexpr HostAddr kTextQueue = 0x551040;        // x, y, wide text
inline constexpr HostAddr kTextDrawQueued = 0x550250;
inline constexpr HostAddr kTextCentred = 0x97F839;
inline constexpr HostAddr kTextFlag97F83A = 0x97F83A;

// Code bytes the head camera switches, with the executable's own ("off") bytes.
struct CodePatch {
    HostAddr address;
    std::uint8_t length;
    std::array<std::uint8_t, 5> on;
    std::array<std::uint8_t, 5> off;
};

inline constexpr std::array<CodePatch, 12> kHeadCameraPatches{{
    {0x46D9DB, 2, {0xEB, 0x65}, {0xD9, 0x84}},
    {0x46DCC8, 5, {0x90, 0x90, 0x90, 0x90, 0x90}, {0xE8, 0x13, 0xC6, 0x0D, 0x00}},
    {0x46C729, 5, {0x90, 0x90, 0x90, 0x90, 0x90}, {0xE8, 0x32, 0xE1, 0x1D, 0x00}},
    {0x46C864, 5, {0x90, 0x90, 0x90, 0x90, 0x90}, {0xE8, 0xF7, 0xDF, 0x1D, 0x00}},
    {0x46D7DB, 5, {0x90, 0x90, 0x90, 0x90, 0x90}, {0xE8, 0x80, 0xD0, 0x1D, 0x00}},
    {0x46DE8B, 5, {0x90, 0x90, 0x90, 0x90, 0x90}, {0xE8, 0xD0, 0xC9, 0x1D, 0x00}},
    {0x5349DB, 2, {0x90, 0x90}, {0x74, 0x13}},
    {0x5349E0, 2, {0x90, 0x90}, {0x74, 0x0E}},
    {0x5349E5, 2, {0x90, 0x90}, {0x74, 0x09}},
    {0x47389A, 1, {0x10}, {0x08}},
    {0x4C3DB5, 5, {0xE9, 0xD6, 0x00, 0x00, 0x00}, {0x0F, 0x84, 0xD5, 0x00, 0x00}},
    {0x4C7F3F, 5, {0xE9, 0xA4, 0x00, 0x00, 0x00}, {0x0F, 0x85, 0xBE, 0x00, 0x00}},
}};

inline constexpr std::array<CodePatch, 2> kLookPatches{{
    {0x483B90, 5, {0xE9, 0x7B, 0x02, 0x00, 0x00}, {0x89, 0xE9, 0xFF, 0x74, 0x24}},
    {0x483BAF, 5, {0xE9, 0x5C, 0x02, 0x00, 0x00}, {0x89, 0xE9, 0xFF, 0x74, 0x24}},
}};

inline HostAddr playerCharacter(const Host& host) {
    return host.readPointer(kPlayerInfos + kPlayerInfoStride * host.readByte(kCurrentPlayer));
}

}  // namespace povcam::vc
