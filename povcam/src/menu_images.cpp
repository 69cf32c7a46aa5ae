/*
 * Turns the BMP bytes carried in the plugin into game textures and sprites through the host's own
 * image reader. readImage points that reader at memory by writing a {start, limit} descriptor into
 * scratch and patching the stream type only for the call. makeMaskedTexture reads an image and its
 * mask this way, folds the mask into the image, and builds a raster and then a texture from it.
 * makeSprite wraps that texture in a newly constructed host sprite. buildMenuSprites stores the
 * results in plugin.sprites.
 */
#include "menu_images.h"

#include "../host/vc10_addresses.h"
#include "plugin.h"

namespace povcam {

namespace {

// The image reader takes a file name; with its stream type switched to memory
// it takes a descriptor {start, length} instead. The length is an upper bound:
// the reader stops at the end of the BMP its header describes.
HostAddr readImage(Plugin& plugin, ImageBytes bmp) {
  Host& host = plugin.host();
  const HostAddr descriptor = plugin.scratch + Scratch::kDescriptor;
  host.writePointer(descriptor, host.constantAddress(bmp));
  host.writeDword(descriptor + 4, vc::kBmpReadLimit);
  // The patch is undone straight after the read, so the game's own reads by file name see the
  // normal stream type.
  host.patchByte(vc::kBmpStreamType, vc::kStreamMemory);
  const HostAddr image = host.call(CallConv::Cdecl, vc::kBmpRead, {descriptor});
  host.patchByte(vc::kBmpStreamType, vc::kStreamFileName);
  return image;
}

HostAddr makeSprite(Plugin& plugin, ImageBytes image, ImageBytes mask) {
  Host& host = plugin.host();
  // Four bytes of host memory hold the sprite. After construction, its single dword is set to the
  // texture.
  const HostAddr sprite = host.allocate(4);
  host.call(CallConv::Thiscall, vc::kSpriteConstruct, {sprite});
  host.writePointer(sprite, makeMaskedTexture(plugin, image, mask));
  return sprite;
}

}  // namespace

HostAddr makeMaskedTexture(Plugin& plugin, ImageBytes imageBytes, ImageBytes maskBytes) {
  Host& host = plugin.host();
  const HostAddr image = readImage(plugin, imageBytes);
  const HostAddr mask = readImage(plugin, maskBytes);
  host.call(CallConv::Cdecl, vc::kImageMakeMask, {mask});
  host.call(CallConv::Cdecl, vc::kImageApplyMask, {image, mask});
  const HostAddr format = plugin.scratch + Scratch::kFormat;
  // The format search writes four dwords into the scratch format slot, and they are passed
  // unchanged as kRasterCreate's four arguments.
  host.call(CallConv::Cdecl, vc::kRasterFindFormat,
            {image, vc::kRasterTypeTexture, format, format + 4, format + 8, format + 12});
  const HostAddr raster = host.call(
      CallConv::Cdecl, vc::kRasterCreate,
      {host.readDword(format), host.readDword(format + 4), host.readDword(format + 8), host.readDword(format + 12)});
  host.call(CallConv::Cdecl, vc::kRasterSetImage, {raster, image});
  // Both images are destroyed once the raster holds the pixels. Only the texture is returned.
  host.call(CallConv::Cdecl, vc::kImageDestroy, {image});
  host.call(CallConv::Cdecl, vc::kImageDestroy, {mask});
  return host.call(CallConv::Cdecl, vc::kTextureCreate, {raster});
}

void buildMenuSprites(Plugin& plugin) {
  const MenuImages& images = menuImages();
  MenuSprites& sprites = plugin.sprites;
  sprites.font = makeSprite(plugin, images.font, images.font);
  sprites.logo = makeSprite(plugin, images.logo, images.logoMask);
  sprites.box = makeSprite(plugin, images.box, images.boxMask);
  sprites.tick = makeSprite(plugin, images.tick, images.tickMask);
  sprites.track = makeSprite(plugin, images.track, images.trackMask);
  sprites.knob = makeSprite(plugin, images.knob, images.knobMask);
  sprites.knobHot = makeSprite(plugin, images.knobHot, images.knobMask);
  sprites.cursor = makeSprite(plugin, images.cursor, images.cursorMask);
}

}  // namespace povcam
