// The menu's BMP files, built from povcam/assets at build time and placed in
// the read-only data as they are (POVCAM_IMAGE_DIR names their folder).

#include "menu_images.h"

#ifndef POVCAM_IMAGE_DIR
#error "POVCAM_IMAGE_DIR must name the folder of the generated menu images"
#endif

#if defined(_WIN32)
#define POVCAM_READ_ONLY_SECTION ".section .rdata,\"dr\"\n"
#define POVCAM_LOCAL_SYMBOL(name) ".globl " name "\n"
#define POVCAM_IMAGE_VISIBILITY
#else
#define POVCAM_READ_ONLY_SECTION ".section .rodata\n"
#define POVCAM_LOCAL_SYMBOL(name) ".globl " name "\n.hidden " name "\n"
#define POVCAM_IMAGE_VISIBILITY __attribute__((visibility("hidden")))
#endif

// Symbols named in the assembly as they are (asm labels), so the i686 leading
// underscore of C names does not get in the way. Each block ends back in the
// code section (COFF has no ".previous"); the compiler names its sections
// again after a top-level asm.
#define POVCAM_EMBED(id, file)                                                                   \
  asm(POVCAM_READ_ONLY_SECTION ".balign 4\n" POVCAM_LOCAL_SYMBOL("povcam_image_" #id)            \
          POVCAM_LOCAL_SYMBOL("povcam_image_" #id "_end") "povcam_image_" #id                    \
                                                          ":\n"                                  \
                                                          ".incbin \"" POVCAM_IMAGE_DIR "/" file \
                                                          "\"\n"                                 \
                                                          "povcam_image_" #id                    \
                                                          "_end:\n"                              \
                                                          ".text\n");                            \
  extern const std::uint8_t id##Begin[] asm("povcam_image_" #id) POVCAM_IMAGE_VISIBILITY;        \
  extern const std::uint8_t id##End[] asm("povcam_image_" #id "_end") POVCAM_IMAGE_VISIBILITY;

namespace povcam {

// Declared outside an unnamed namespace: the definitions are the assembler's.
POVCAM_EMBED(font, "font.bmp")
POVCAM_EMBED(logo, "logo.bmp")
POVCAM_EMBED(logoMask, "logo_mask.bmp")
POVCAM_EMBED(box, "box.bmp")
POVCAM_EMBED(boxMask, "box_mask.bmp")
POVCAM_EMBED(tick, "tick.bmp")
POVCAM_EMBED(tickMask, "tick_mask.bmp")
POVCAM_EMBED(track, "track.bmp")
POVCAM_EMBED(trackMask, "track_mask.bmp")
POVCAM_EMBED(knob, "knob.bmp")
POVCAM_EMBED(knobMask, "knob_mask.bmp")
POVCAM_EMBED(knobHot, "knob_hot.bmp")
POVCAM_EMBED(cursor, "cursor.bmp")
POVCAM_EMBED(cursorMask, "cursor_mask.bmp")

namespace {

ImageBytes bytes(const std::uint8_t* begin, const std::uint8_t* end) {
  return ImageBytes(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace

const MenuImages& menuImages() {
  static const MenuImages images{
      bytes(fontBegin, fontEnd),           bytes(logoBegin, logoEnd),
      bytes(logoMaskBegin, logoMaskEnd),   bytes(boxBegin, boxEnd),
      bytes(boxMaskBegin, boxMaskEnd),     bytes(tickBegin, tickEnd),
      bytes(tickMaskBegin, tickMaskEnd),   bytes(trackBegin, trackEnd),
      bytes(trackMaskBegin, trackMaskEnd), bytes(knobBegin, knobEnd),
      bytes(knobMaskBegin, knobMaskEnd),   bytes(knobHotBegin, knobHotEnd),
      bytes(cursorBegin, cursorEnd),       bytes(cursorMaskBegin, cursorMaskEnd),
  };
  return images;
}

}  // namespace povcam
