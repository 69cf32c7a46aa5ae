#pragma once
// The menu's images: BMP files carried in the plugin (drawn by
// povcam/assets/make_menu_images.py), turned into game textures through the
// game's own image reader once its renderer is up.

#include <cstddef>
#include <cstdint>
#include <span>

#include "../host/host.h"

namespace povcam {

class Plugin;

using ImageBytes = std::span<const std::uint8_t>;

struct MenuImages {
  ImageBytes font;  // its own mask
  ImageBytes logo, logoMask;
  ImageBytes box, boxMask;
  ImageBytes tick, tickMask;
  ImageBytes track, trackMask;
  ImageBytes knob, knobMask;
  ImageBytes knobHot;  // masked with knobMask
  ImageBytes cursor, cursorMask;
};

const MenuImages& menuImages();

// A game texture with the image's colours and the mask's coverage as alpha,
// made by the host's image, raster and texture routines; the image reader is
// switched to its memory stream around each read and back to file names.
HostAddr makeMaskedTexture(Plugin& plugin, ImageBytes image, ImageBytes mask);

// Builds the eight sprites, in the order font, logo, box, tick, track, knob,
// hot knob, cursor.
void buildMenuSprites(Plugin& plugin);

}  // namespace povcam
