#include "routines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "../host/matrix_memory.h"
#include "../host/vc10_addresses.h"
#include "skeleton.h"

namespace povcam::simgame {

namespace {

constexpr std::size_t kMaxTextLength = 1024;
constexpr std::uint32_t kImageFlagDestroyed = 1;
constexpr std::uint32_t kImageFlagMask = 2;

using Rows = Rows3;

HostWord none(GameContext&, Args) { return 0; }

std::array<float, 3> cross(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::array<float, 3> normalised(const std::array<float, 3>& v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0f) return v;
  return {v[0] / length, v[1] / length, v[2] / length};
}

// Rotation convention of the simulated game: the rows become the images of the
// x, y and z axes under Rz(z) Ry(-y) Rx(x) (column vectors, right-handed): x
// raises the forward axis towards up, y raises the right axis towards up, z
// turns the forward axis towards -x (counterclockwise seen from above). With it
// the head's correction (pi, 3pi/2, pi) turns a bone frame whose x axis runs up
// the neck and y axis forward into right, forward, up.
HostWord matrixRotate(GameContext& ctx, Args a) {
  const float x = floatFromWord(a[1]);
  const float y = -floatFromWord(a[2]);
  const float z = floatFromWord(a[3]);
  const float cx = std::cos(x), sx = std::sin(x);
  const float cy = std::cos(y), sy = std::sin(y);
  const float cz = std::cos(z), sz = std::sin(z);
  // Column-vector matrix Rz * Ry * Rx; its columns are the images of the axes.
  const float m[3][3] = {
      {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
      {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
      {-sy, cy * sx, cy * cx},
  };
  Rows rows{};
  for (int axis = 0; axis < 3; ++axis) {
    for (int c = 0; c < 3; ++c) rows[axis][c] = m[c][axis];
  }
  writeRows(ctx.memory, a[0], rows);
  return a[0];
}

HostWord matrixSetTranslation(GameContext& ctx, Args a) {
  writeVec3(ctx.memory, a[0] + 48, {floatFromWord(a[1]), floatFromWord(a[2]), floatFromWord(a[3])});
  return a[0];
}

// out = a * b: b's axes and position expressed through a, as a child frame b
// placed inside a.
HostWord matrixProduct(GameContext& ctx, Args a) {
  const Rows left = readRows(ctx.memory, a[1]);
  const auto leftPosition = readVec3(ctx.memory, a[1] + 48);
  const Rows right = readRows(ctx.memory, a[2]);
  const auto rightPosition = readVec3(ctx.memory, a[2] + 48);
  auto through = [&](const std::array<float, 3>& v) {
    std::array<float, 3> out{};
    for (int c = 0; c < 3; ++c) out[c] = v[0] * left[0][c] + v[1] * left[1][c] + v[2] * left[2][c];
    return out;
  };
  Rows rows{};
  for (int r = 0; r < 3; ++r) rows[r] = through(right[r]);
  auto position = through(rightPosition);
  for (int c = 0; c < 3; ++c) position[c] += leftPosition[c];
  writeRows(ctx.memory, a[0], rows);
  writeVec3(ctx.memory, a[0] + 48, position);
  ctx.memory.writeFloat(a[0] + 60, 1.0f);
  return a[0];
}

// Angle of the vector (x, y) from the x axis, in [0, 2 pi).
float aTanOfXY(GameContext&, Args a) {
  constexpr float kTwoPi = 6.28318531f;
  float angle = std::atan2(floatFromWord(a[1]), floatFromWord(a[0]));
  if (angle < 0.0f) angle += kTwoPi;
  return angle;
}

// Keeps "at", rebuilds right and up square to it: right = up x at.
HostWord matrixOrthoNormalise(GameContext& ctx, Args a) {
  const auto up = readVec3(ctx.memory, a[1] + 0x10);
  const auto at = normalised(readVec3(ctx.memory, a[1] + 0x20));
  const auto right = normalised(cross(up, at));
  const auto position = readVec3(ctx.memory, a[1] + 0x30);
  writeVec3(ctx.memory, a[0], right);
  writeVec3(ctx.memory, a[0] + 0x10, cross(at, right));
  writeVec3(ctx.memory, a[0] + 0x20, at);
  writeVec3(ctx.memory, a[0] + 0x30, position);
  return a[0];
}

// ---- the game's own camera ---------------------------------------------------

// While the first head camera code byte is the executable's own, the game
// places its camera: behind the character, looking 10 degrees down over it,
// with its own field of view and near plane. Patched, the game leaves the
// camera to whoever writes it.
HostWord cameraUpdate(GameContext& ctx, Args a) {
  HostMemory& m = ctx.memory;
  if (m.readByte(vc::kHeadCameraPatches[0].address) != vc::kHeadCameraPatches[0].off[0]) return 0;
  const HostAddr camera = a[0];
  const HostAddr character = vc::playerCharacter(m);
  const auto heading =
      normalised({m.readFloat(character + vc::ped::kForward), m.readFloat(character + vc::ped::kForward + 4), 0.0f});
  const auto position = readVec3(m, character + vc::ped::kMatrix + 48);
  constexpr float kDown = 0.17364818f;   // sin 10 degrees
  constexpr float kLevel = 0.98480775f;  // cos 10 degrees
  const std::array<float, 3> forward{heading[0] * kLevel, heading[1] * kLevel, -kDown};
  const auto right = normalised(cross(forward, {0.0f, 0.0f, 1.0f}));
  Rows rows{right, forward, cross(right, forward)};
  writeRows(m, camera + vc::camera::kMatrix, rows);
  writeVec3(m, camera + vc::camera::kMatrix + 48,
            {position[0] - 3.5f * heading[0], position[1] - 3.5f * heading[1], position[2] + 0.6f});
  m.writeFloat(camera + vc::camera::kMatrix + 60, 1.0f);
  m.writeFloat(vc::kFieldOfView, 70.0f);
  m.writeFloat(camera + vc::camera::kFieldOfView, 70.0f);
  m.writeFloat(m.readPointer(camera + vc::camera::kRenderCamera) + vc::kRenderCameraNear, 0.9f);
  return 0;
}

HostWord padUpdate(GameContext& ctx, Args) {
  ctx.memory.writeBytes(vc::kMouseState, ctx.state.mouse);
  return 0;
}

// ---- skeleton, peds, vehicles ------------------------------------------------

HostWord skeletonUpdate(GameContext& ctx, Args a) {
  if (ctx.memory.readPointer(a[0] + vc::ped::kClump) == kClump) updateSkeleton(ctx.memory, a[0]);
  return 0;
}

HostWord clumpHierarchy(GameContext& ctx, Args a) { return ctx.memory.readPointer(a[0] + kClumpHierarchyField); }

HostWord hierarchyNodeIndex(GameContext& ctx, Args a) {
  const std::uint32_t count = ctx.memory.readDword(a[0] + 4);
  const HostAddr table = ctx.memory.readPointer(a[0] + 12);
  for (std::uint32_t i = 0; i < count && i < 256; ++i) {
    if (ctx.memory.readDword(table + 16 * i) == a[1]) return ctx.memory.readDword(table + 16 * i + 4);
  }
  return 0xFFFFFFFFu;
}

HostWord pedTest(GameContext& ctx, Args) { return ctx.state.pedTest ? 1u : 0u; }

HostWord vehicleKind(GameContext& ctx, Args a) { return ctx.memory.readDword(a[0] + kVehicleKindField); }

// ---- drawing -----------------------------------------------------------------

std::uint32_t readColour(const HostMemory& memory, HostAddr pointer) { return memory.readDword(pointer); }

void readRect(const HostMemory& memory, HostAddr rect, DrawRecord& draw) {
  for (HostAddr i = 0; i < 4; ++i) draw.coords[i] = memory.readFloat(rect + 4 * i);
}

HostWord spriteConstruct(GameContext& ctx, Args a) {
  ctx.memory.writeDword(a[0], 0);
  return a[0];
}

// A draw record of `routine`, with the sprite (0 for none) and its texture.
DrawRecord drawBy(GameContext& ctx, DrawRecord::Kind kind, HostAddr routine, HostAddr sprite) {
  DrawRecord draw;
  draw.kind = kind;
  draw.routine = routine;
  draw.sprite = sprite;
  draw.texture = sprite == 0 ? 0 : spriteTexture(ctx.memory, sprite);
  return draw;
}

HostWord spriteDrawQuad(GameContext& ctx, Args a) {
  DrawRecord draw = drawBy(ctx, DrawRecord::Kind::SpriteQuad, vc::kSpriteDrawQuad, a[0]);
  for (int i = 0; i < 8; ++i) draw.coords[i] = floatFromWord(a[1 + i]);
  for (int i = 0; i < 4; ++i) draw.colours[i] = readColour(ctx.memory, a[9 + i]);
  ctx.state.draws.push_back(draw);
  return 0;
}

HostWord spriteDrawRect(GameContext& ctx, Args a) {
  DrawRecord draw = drawBy(ctx, DrawRecord::Kind::SpriteRect, vc::kSpriteDrawRect, a[0]);
  readRect(ctx.memory, a[1], draw);
  draw.colours.fill(readColour(ctx.memory, a[2]));
  ctx.state.draws.push_back(draw);
  return 0;
}

HostWord fillRect(GameContext& ctx, Args a) {
  DrawRecord draw = drawBy(ctx, DrawRecord::Kind::FillRect, vc::kFillRect, 0);
  readRect(ctx.memory, a[0], draw);
  draw.colours.fill(readColour(ctx.memory, a[1]));
  ctx.state.draws.push_back(draw);
  return 0;
}

HostWord fontSpriteDraw(GameContext& ctx, Args a) {
  DrawRecord draw = drawBy(ctx, DrawRecord::Kind::FontChar, vc::kFontSpriteDraw, a[0]);
  draw.coords[0] = floatFromWord(a[1]);
  draw.coords[1] = floatFromWord(a[2]);
  draw.character = static_cast<char16_t>(a[3]);
  // The size and colour of the text being drawn (white at scale 1 outside one).
  const bool inText = ctx.state.textBeingDrawn < ctx.state.draws.size();
  const std::array<float, 2> scale = inText ? ctx.state.draws[ctx.state.textBeingDrawn].scale : std::array{1.0f, 1.0f};
  draw.coords[2] = font::kCellWidth * scale[0];
  draw.coords[3] = font::kCellHeight * scale[1];
  draw.scale = scale;
  draw.colours.fill(inText ? ctx.state.draws[ctx.state.textBeingDrawn].colours[0] : 0xFFFFFFFFu);
  ctx.state.draws.push_back(draw);
  return 0;
}

HostWord makeColour(GameContext& ctx, Args a) {
  const std::array<std::uint8_t, 4> rgba{static_cast<std::uint8_t>(a[1]), static_cast<std::uint8_t>(a[2]),
                                         static_cast<std::uint8_t>(a[3]), static_cast<std::uint8_t>(a[4])};
  ctx.memory.writeBytes(a[0], rgba);
  return a[0];
}

// ---- text --------------------------------------------------------------------

HostWord textStyle(GameContext& ctx, Args a) {
  ctx.state.textStyle = static_cast<std::int16_t>(a[0]);
  return 0;
}

HostWord textColour(GameContext& ctx, Args a) {
  ctx.state.textColour = a[0];
  return 0;
}

HostWord textScale(GameContext& ctx, Args a) {
  ctx.state.textScale = {floatFromWord(a[0]), floatFromWord(a[1])};
  return 0;
}

HostWord textQueue(GameContext& ctx, Args a) {
  DrawRecord draw = drawBy(ctx, DrawRecord::Kind::Text, vc::kTextQueue, 0);
  draw.coords[0] = floatFromWord(a[0]);
  draw.coords[1] = floatFromWord(a[1]);
  for (HostAddr at = a[2]; draw.text.size() < kMaxTextLength; at += 2) {
    const auto unit = static_cast<char16_t>(ctx.memory.readWord(at));
    if (unit == 0) break;
    draw.text.push_back(unit);
  }
  draw.style = ctx.state.textStyle;
  draw.colours.fill(ctx.state.textColour);
  draw.scale = ctx.state.textScale;
  draw.centred = ctx.memory.readByte(vc::kTextCentred) != 0;
  ctx.state.queuedTexts.push_back(ctx.state.draws.size());
  ctx.state.draws.push_back(std::move(draw));
  return 0;
}

// Draws each queued text one character at a time through the font call site,
// with the game's font sprite as the object, and notes which texture drew it.
// Characters advance by the text's horizontal scale; a centred text starts
// half its width left of its point.
HostWord textDrawQueued(GameContext& ctx, Args) {
  const std::vector<std::size_t> queued = std::move(ctx.state.queuedTexts);
  ctx.state.queuedTexts.clear();
  for (std::size_t index : queued) {
    const std::u16string text = ctx.state.draws[index].text;
    const float advance = font::kAdvance * ctx.state.draws[index].scale[0];
    float x = ctx.state.draws[index].coords[0];
    if (ctx.state.draws[index].centred) x -= advance * static_cast<float>(text.size()) / 2.0f;
    const float y = ctx.state.draws[index].coords[1];
    ctx.state.textBeingDrawn = index;
    for (char16_t unit : text) {
      const std::size_t before = ctx.state.draws.size();
      const std::array<HostWord, 4> args{kGameFontSprite, wordFromFloat(x), wordFromFloat(y), unit};
      ctx.calls.callSite(vc::kFontSpriteSite, CallConv::Thiscall, args);
      if (ctx.state.draws.size() > before && ctx.state.draws[index].fontTexture == 0) {
        ctx.state.draws[index].fontTexture = ctx.state.draws.back().texture;
      }
      x += advance;
    }
  }
  ctx.state.textBeingDrawn = SIZE_MAX;
  return 0;
}

// ---- images, rasters, textures -----------------------------------------------

// The image reader. With the memory stream selected (byte 3 in its code) its
// argument points to {start, length} of a BMP file in memory; with the file
// stream it would be a file name, and the simulated game has no image files.
// Reads 8-bit palette and 24-bit uncompressed BMP files with a 40-byte header.
HostWord bmpRead(GameContext& ctx, Args a) {
  HostMemory& m = ctx.memory;
  if (m.readByte(vc::kBmpStreamType) != vc::kStreamMemory) return 0;
  const HostAddr start = m.readPointer(a[0]);
  const std::uint32_t limit = m.readDword(a[0] + 4);
  if (limit < 54 || m.readWord(start) != 0x4D42 || m.readDword(start + 14) != 40) return 0;
  const std::uint32_t dataOffset = m.readDword(start + 10);
  const auto width = static_cast<std::int32_t>(m.readDword(start + 18));
  const auto height = static_cast<std::int32_t>(m.readDword(start + 22));
  const std::uint16_t bits = m.readWord(start + 28);
  if (width <= 0 || height == 0 || width > 4096 || height > 4096 || height < -4096) return 0;
  if ((bits != 8 && bits != 24) || m.readDword(start + 30) != 0) return 0;
  const auto rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
  const auto columns = static_cast<std::uint32_t>(width);
  const std::uint32_t stride = ((columns * bits + 31) / 32) * 4;
  if (dataOffset > limit || static_cast<std::uint64_t>(stride) * rows > limit - dataOffset) return 0;

  std::array<std::uint8_t, 1024> palette{};
  if (bits == 8) {
    if (dataOffset < 54 + palette.size()) return 0;
    m.readBytes(start + 54, palette);
  }
  std::vector<std::uint8_t> fileRow(stride);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(columns) * rows * 4);
  for (std::uint32_t fileRowIndex = 0; fileRowIndex < rows; ++fileRowIndex) {
    m.readBytes(start + dataOffset + fileRowIndex * stride, fileRow);
    const std::uint32_t y = height > 0 ? rows - 1 - fileRowIndex : fileRowIndex;  // bottom-up files
    std::uint8_t* out = &pixels[static_cast<std::size_t>(y) * columns * 4];
    for (std::uint32_t x = 0; x < columns; ++x) {
      const std::uint8_t* bgr = bits == 8 ? &palette[4u * fileRow[x]] : &fileRow[3u * x];
      out[4 * x] = bgr[2];
      out[4 * x + 1] = bgr[1];
      out[4 * x + 2] = bgr[0];
      out[4 * x + 3] = 255;
    }
  }
  const HostAddr image = m.allocate(image::kSize);
  const HostAddr pixelData = m.allocate(pixels.size());
  m.writeBytes(pixelData, pixels);
  m.writeDword(image + image::kWidth, columns);
  m.writeDword(image + image::kHeight, rows);
  m.writeDword(image + image::kDepth, bits);
  m.writePointer(image + image::kPixels, pixelData);
  ++ctx.state.imagesDecoded;
  return image;
}

std::vector<std::uint8_t> imagePixels(const HostMemory& m, HostAddr image) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(m.readDword(image + image::kWidth)) *
                                   m.readDword(image + image::kHeight) * 4);
  m.readBytes(m.readPointer(image + image::kPixels), pixels);
  return pixels;
}

// A mask's coverage is the brightness of its colours (the mean of red, green
// and blue), kept in its alpha.
HostWord imageMakeMask(GameContext& ctx, Args a) {
  std::vector<std::uint8_t> pixels = imagePixels(ctx.memory, a[0]);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i + 3] = static_cast<std::uint8_t>((pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3);
  }
  ctx.memory.writeBytes(ctx.memory.readPointer(a[0] + image::kPixels), pixels);
  ctx.memory.writeDword(a[0] + image::kFlags, ctx.memory.readDword(a[0] + image::kFlags) | kImageFlagMask);
  return a[0];
}

// The image takes the mask's coverage as its alpha; images of different sizes
// are left as they are.
HostWord imageApplyMask(GameContext& ctx, Args a) {
  HostMemory& m = ctx.memory;
  if (m.readDword(a[0] + image::kWidth) != m.readDword(a[1] + image::kWidth) ||
      m.readDword(a[0] + image::kHeight) != m.readDword(a[1] + image::kHeight)) {
    return a[0];
  }
  std::vector<std::uint8_t> pixels = imagePixels(m, a[0]);
  const std::vector<std::uint8_t> mask = imagePixels(m, a[1]);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = mask[i];
  m.writeBytes(m.readPointer(a[0] + image::kPixels), pixels);
  return a[0];
}

HostWord rasterFindFormat(GameContext& ctx, Args a) {
  HostMemory& m = ctx.memory;
  m.writeDword(a[2], m.readDword(a[0] + image::kWidth));
  m.writeDword(a[3], m.readDword(a[0] + image::kHeight));
  m.writeDword(a[4], 32);
  m.writeDword(a[5], raster::kFormat8888 | a[1]);
  return a[0];
}

HostWord rasterCreate(GameContext& ctx, Args a) {
  const HostAddr made = ctx.memory.allocate(0x20);
  ctx.memory.writeDword(made + raster::kWidth, a[0]);
  ctx.memory.writeDword(made + raster::kHeight, a[1]);
  ctx.memory.writeDword(made + raster::kDepth, a[2]);
  ctx.memory.writeDword(made + raster::kFormat, a[3]);
  return made;
}

// Copies the image into the raster when their sizes agree; returns the raster,
// or 0 when it could not.
HostWord rasterSetImage(GameContext& ctx, Args a) {
  HostMemory& m = ctx.memory;
  if (m.readDword(a[0] + raster::kWidth) != m.readDword(a[1] + image::kWidth) ||
      m.readDword(a[0] + raster::kHeight) != m.readDword(a[1] + image::kHeight) ||
      (m.readDword(a[1] + image::kFlags) & kImageFlagDestroyed) != 0) {
    return 0;
  }
  const std::vector<std::uint8_t> pixels = imagePixels(m, a[1]);
  HostAddr target = m.readPointer(a[0] + raster::kPixels);
  if (target == 0) {
    target = m.allocate(pixels.size());
    m.writePointer(a[0] + raster::kPixels, target);
  }
  m.writeBytes(target, pixels);
  return a[0];
}

HostWord imageDestroy(GameContext& ctx, Args a) {
  ctx.memory.writeDword(a[0] + image::kFlags, ctx.memory.readDword(a[0] + image::kFlags) | kImageFlagDestroyed);
  ++ctx.state.imagesDestroyed;
  return 1;
}

HostWord textureCreate(GameContext& ctx, Args a) {
  const HostAddr made = ctx.memory.allocate(0x58);
  ctx.memory.writePointer(made + texture::kRaster, a[0]);
  ctx.memory.writeDword(made + texture::kSerial, ++ctx.state.texturesMade);
  return made;
}

constexpr CallConv C = CallConv::Cdecl;
constexpr CallConv T = CallConv::Thiscall;

const GameRoutine kRoutines[] = {
    // The game around the redirected sites; seen through the host's call log.
    {vc::kPedPreRender, T, 1, none, nullptr},
    {vc::kPedAimProcess, T, 1, none, nullptr},
    {vc::kAimRelease, T, 1, none, nullptr},
    {vc::kCameraUpdate, T, 1, cameraUpdate, nullptr},
    {vc::kFrameRender, C, 0, none, nullptr},
    {vc::kPadUpdate, C, 0, padUpdate, nullptr},
    {kRendererSetup, C, 0, none, nullptr},
    {kWorldProcess, C, 0, none, nullptr},
    // Maths.
    {vc::kMatrixRotate, T, 4, matrixRotate, nullptr},
    {vc::kMatrixSetTranslation, T, 4, matrixSetTranslation, nullptr},
    {vc::kMatrixProduct, C, 3, matrixProduct, nullptr},
    {vc::kATanOfXY, C, 2, nullptr, aTanOfXY},
    // Skeleton, peds, vehicles.
    {vc::kSkeletonUpdate, T, 1, skeletonUpdate, nullptr},
    {vc::kPedHeadingUpdate, T, 1, none, nullptr},
    {vc::kClumpHierarchy, C, 1, clumpHierarchy, nullptr},
    {vc::kHierarchyNodeIndex, C, 2, hierarchyNodeIndex, nullptr},
    {vc::kPedTest, T, 1, pedTest, nullptr},
    {vc::kVehicleKind, T, 1, vehicleKind, nullptr},
    // Render camera.
    {vc::kRwMatrixUpdate, C, 1, none, nullptr},
    {vc::kRwMatrixOrthoNormalise, C, 2, matrixOrthoNormalise, nullptr},
    {vc::kRwFrameUpdateObjects, C, 1, none, nullptr},
    {vc::kCameraDerivedValues, T, 1, none, nullptr},
    {vc::kCameraFinish, T, 1, none, nullptr},
    // Sprites and rectangles.
    {vc::kSpriteConstruct, T, 1, spriteConstruct, nullptr},
    {vc::kSpriteDrawQuad, T, 13, spriteDrawQuad, nullptr},
    {vc::kSpriteDrawRect, T, 3, spriteDrawRect, nullptr},
    {vc::kFillRect, C, 2, fillRect, nullptr},
    {vc::kFontSpriteDraw, T, 4, fontSpriteDraw, nullptr},
    {vc::kMakeColour, T, 5, makeColour, nullptr},
    // Text.
    {vc::kTextStyle, C, 1, textStyle, nullptr},
    {vc::kTextColour, C, 1, textColour, nullptr},
    {vc::kTextScale, C, 2, textScale, nullptr},
    {vc::kTextSetupA, C, 0, none, nullptr},
    {vc::kTextSetupB, C, 0, none, nullptr},
    {vc::kTextWrapWidth, C, 1, none, nullptr},
    {vc::kTextQueue, C, 3, textQueue, nullptr},
    {vc::kTextDrawQueued, C, 0, textDrawQueued, nullptr},
    // Images, rasters, textures.
    {vc::kBmpRead, C, 1, bmpRead, nullptr},
    {vc::kImageMakeMask, C, 1, imageMakeMask, nullptr},
    {vc::kImageApplyMask, C, 2, imageApplyMask, nullptr},
    {vc::kRasterFindFormat, C, 6, rasterFindFormat, nullptr},
    {vc::kRasterCreate, C, 4, rasterCreate, nullptr},
    {vc::kRasterSetImage, C, 2, rasterSetImage, nullptr},
    {vc::kImageDestroy, C, 1, imageDestroy, nullptr},
    {vc::kTextureCreate, C, 1, textureCreate, nullptr},
};

}  // namespace

std::span<const GameRoutine> gameRoutines() { return kRoutines; }

std::uint32_t spriteTexture(const HostMemory& memory, HostAddr sprite) {
  const HostAddr texture = memory.readPointer(sprite);
  return texture == 0 ? 0 : memory.readDword(texture + texture::kSerial);
}

}  // namespace povcam::simgame
