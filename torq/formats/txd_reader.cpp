#include "torq/formats/txd_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "basics/byte_reader.h"
#include "torq/core/text.h"
#include "torq/formats/palette_expand.h"
#include "torq/formats/renderware.h"

namespace torq {

namespace {

// A read outside the dictionary or a texture that cannot be handed over.
struct Corrupt {};

constexpr std::uint32_t kFourccDxt1 = 0x31545844;
constexpr std::uint32_t kFourccDxt2 = 0x32545844;
constexpr std::uint32_t kFourccDxt3 = 0x33545844;
constexpr std::uint32_t kFourccDxt4 = 0x34545844;
constexpr std::uint32_t kFourccDxt5 = 0x35545844;

// Reads at fixed offsets from the start of the dictionary; anything outside
// it is a fault.
class Fields {
 public:
  explicit Fields(std::span<const std::uint8_t> data) : reader_(data) {}

  template <class T>
  T at(std::uint64_t offset) {
    T value{};
    if (!go_to(offset) || !reader_.read(value)) throw Corrupt{};
    return value;
  }
  std::span<const std::uint8_t> bytes(std::uint64_t offset, std::uint64_t n) {
    if (!go_to(offset) || n > reader_.remaining()) throw Corrupt{};
    return *reader_.bytes(static_cast<std::size_t>(n));
  }
  // Text up to the first zero of a fixed field, trimmed of characters at or
  // below the space at both ends.
  std::string name(std::uint64_t offset, std::size_t n) {
    return std::string(trim_blanks(basics::text_view_before_zero(bytes(offset, n))));
  }

 private:
  bool go_to(std::uint64_t offset) {
    return offset <= reader_.size() && reader_.seek(static_cast<std::size_t>(offset));
  }
  basics::ByteReader reader_;
};

// The S3TC kind a level goes up as, from the format word; 0 when the word
// names none. Platform 9 stores the four-character code of every DXT kind;
// the premultiplied ones go up as their plain counterparts.
std::uint32_t fourcc_kind(const TTexture& t) {
  switch (t.format_word) {
    case kFourccDxt1:
      return glenum::kCompressedRgbDxt1;
    case kFourccDxt3:
      return glenum::kCompressedRgbaDxt3;
    default:
      break;
  }
  if (t.platform == kTxdPlatformD3D9) {
    switch (t.format_word) {
      case kFourccDxt2:
        return glenum::kCompressedRgbaDxt3;
      case kFourccDxt4:
      case kFourccDxt5:
        return glenum::kCompressedRgbaDxt5;
      default:
        break;
    }
  }
  return 0;
}

// Platform 8 (and older) 16-bit textures: the compression byte is the DXT
// number.
std::uint32_t compression_byte_kind(const TTexture& t) {
  switch (t.compression) {
    case 1:
      return t.format_word == 0 ? glenum::kCompressedRgbDxt1 : glenum::kCompressedRgbaDxt1;
    case 3:
      return glenum::kCompressedRgbaDxt3;
    case 5:
      return glenum::kCompressedRgbaDxt5;
    default:
      return 0;
  }
}

// How the pixels of an uncompressed level lie in memory.
struct PixelLayout {
  std::uint32_t format;
  std::uint32_t type;
};
constexpr PixelLayout kRgbaBytes{glenum::kRgba, glenum::kUnsignedByte};
// 32-bit textures as stored: blue, green, red, alpha.
constexpr PixelLayout kBgraBytes{glenum::kBgra, glenum::kUnsignedByte};
constexpr PixelLayout kCompressedData{0, 0};

// A level whose bytes are written once the whole dictionary has been read:
// every level then goes into one store, allocated at its final size.
struct PendingLevel {
  std::size_t texture;                    // index into the textures
  std::size_t level;                      // index into its levels
  std::span<const std::uint8_t> source;   // as stored: bytes, or one palette index per pixel
  std::span<const std::uint8_t> palette;  // stored colours; empty: the source is copied as it is
  std::size_t offset;                     // into the store
  std::size_t size;                       // bytes in the store
};

struct LevelPlan {
  std::vector<PendingLevel> levels;
  std::size_t total = 0;  // bytes of the store
};

// Levels start on 16-byte boundaries in the store.
constexpr std::size_t kLevelAlignment = 16;

void set_kind(TextureImage& image, bool compressed, std::uint32_t internal_format, PixelLayout layout) {
  image.compressed = compressed;
  image.internal_format = internal_format;
  image.pixel_format = layout.format;
  image.pixel_type = layout.type;
}

// Adds the next level of texture `index` (its bytes still to be written).
void add_level(TTexture& t, std::size_t index, LevelPlan& plan, bool compressed, std::uint32_t internal_format,
               PixelLayout layout, int w, int h, std::span<const std::uint8_t> source,
               std::span<const std::uint8_t> palette) {
  set_kind(t.image, compressed, internal_format, layout);
  const std::size_t size = palette.empty() ? source.size() : source.size() * 4;
  t.level_size = static_cast<std::int32_t>(size);
  plan.levels.push_back({index, t.image.levels.size(), source, palette, plan.total, size});
  plan.total += (size + kLevelAlignment - 1) / kLevelAlignment * kLevelAlignment;
  t.image.levels.push_back({w, h, {}});
}

// Adds the next mip level of texture `index` (w x h pixels, `data` as
// stored) to its image. `compressed_textures`: S3TC data may stay
// compressed (see TextureDictionary).
void decode_level(TTexture& t, std::size_t index, LevelPlan& plan, bool compressed_textures, int w, int h,
                  std::span<const std::uint8_t> data, std::span<const std::uint8_t> palette) {
  const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (const std::uint32_t kind = fourcc_kind(t)) {
    if (!compressed_textures) throw Corrupt{};
    add_level(t, index, plan, true, kind, kCompressedData, w, h, data, {});
  } else if (t.palette_entries > 0) {
    // One index byte per pixel; the data must cover the level.
    if (data.size() < pixels) throw Corrupt{};
    add_level(t, index, plan, false, static_cast<std::uint32_t>(glenum::kRgba4), kRgbaBytes, w, h, data.first(pixels),
              palette);
  } else if (t.depth == 16) {
    // On platform 9 the byte after the raster type holds flags, and
    // uncompressed 16-bit formats are not shown.
    if (t.platform == kTxdPlatformD3D9 || !compressed_textures) return;
    if (const std::uint32_t kind = compression_byte_kind(t))
      add_level(t, index, plan, true, kind, kCompressedData, w, h, data, {});
  } else if (t.depth == 32) {
    if (t.platform == kTxdPlatformD3D9) t.format_word = t.compression;
    if (data.size() < pixels * 4) throw Corrupt{};
    // Handed over as stored; the GL reorders blue, green, red, alpha.
    const std::uint32_t internal_format = t.format_word == 0 ? 3 : 4;
    add_level(t, index, plan, false, internal_format, kBgraBytes, w, h, data.first(pixels * 4), {});
    // The level size counts the bytes stored, which may exceed the pixels.
    t.level_size = static_cast<std::int32_t>(data.size());
  }
}

// Writes every planned level into one new store shared by the textures.
void fill_levels(std::vector<TTexture>& textures, const LevelPlan& plan) {
  if (plan.levels.empty()) return;
  const auto store = std::make_shared_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(plan.total, 1));
  Palette palette;
  std::size_t colours_of = textures.size();  // texture whose colours `palette` holds
  for (const PendingLevel& p : plan.levels) {
    std::uint8_t* out = store.get() + p.offset;
    if (p.palette.empty()) {
      if (p.size > 0) std::memcpy(out, p.source.data(), p.size);
    } else {
      if (colours_of != p.texture) {
        load_palette(p.palette, palette);
        colours_of = p.texture;
      }
      expand_palette(palette, p.source, out);
    }
    TextureImage& image = textures[p.texture].image;
    image.levels[p.level].bytes = LevelBytes(out, p.size);
    if (!image.storage) image.storage = store;
  }
}

std::string without_extension(std::string_view file_name) {
  const std::size_t slash = file_name.find_last_of("/\\");
  const std::size_t dot = file_name.find_last_of('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
    file_name = file_name.substr(0, dot);
  return std::string(file_name);
}

// Negative, zero or positive as `a` sorts before, with or after `b` (A-Z
// compared without case). Equal stretches are skipped eight bytes at a time.
int folded_compare(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t wa;
    std::uint64_t wb;
    std::memcpy(&wa, a.data() + i, 8);
    std::memcpy(&wb, b.data() + i, 8);
    if (wa != wb) break;
  }
  for (; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const auto ca = static_cast<unsigned char>(ascii_lower(a[i]));
    const auto cb = static_cast<unsigned char>(ascii_lower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool folded_less(std::string_view a, std::string_view b) { return folded_compare(a, b) < 0; }

std::optional<std::size_t> find_in(const std::vector<std::pair<std::string, std::size_t>>& list,
                                   std::string_view name) {
  const std::string key(name);
  auto it = std::lower_bound(list.begin(), list.end(), key,
                             [](const auto& item, const std::string& k) { return folded_less(item.first, k); });
  if (it != list.end() && iequals(it->first, key)) return it->second;
  return std::nullopt;
}

}  // namespace

TextureDictionary::TextureDictionary(std::span<const std::uint8_t> stream, std::string_view file_name,
                                     std::int64_t offset_, std::int64_t size_, TxdReporter report,
                                     bool compressed_textures)
    : name(without_extension(file_name)), offset(offset_), size(size_), report_(std::move(report)) {
  loaded = true;
  if (offset < 0 || size < 0 || static_cast<std::uint64_t>(offset) > stream.size() ||
      stream.size() - static_cast<std::uint64_t>(offset) < static_cast<std::uint64_t>(size))
    throw FormatError("texture dictionary " + std::string(file_name) + ": fewer than " + std::to_string(size) +
                      " bytes to read");
  decode(stream.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)), compressed_textures);
}

TextureDictionary::TextureDictionary(std::span<const std::uint8_t> stream, std::string_view file_name,
                                     TxdReporter report, bool compressed_textures)
    : TextureDictionary(stream, file_name, 0, static_cast<std::int64_t>(stream.size()), std::move(report),
                        compressed_textures) {}

void TextureDictionary::decode(std::span<const std::uint8_t> data, bool compressed_textures) {
  if (data.empty()) return;
  Fields buf(data);
  // The levels are laid out while the dictionary is read and written once
  // it has been read (also after a fault, for the textures read before it).
  LevelPlan plan;
  try {
    texture_count = buf.at<std::uint16_t>(28) == rw::kTextureNative ? buf.at<std::uint16_t>(24) : 0;
    // A console dictionary holds no texture this reader can show.
    if (texture_count > 0 && buf.at<std::uint32_t>(28 + 24) == kTxdPlatformPS2) texture_count = 0;
    // Every texture takes at least its 112-byte header: no more room than
    // the bytes can hold.
    const std::size_t room = std::min<std::size_t>(texture_count, data.size() / 112);
    textures.reserve(room);
    names.reserve(room);
    mask_names.reserve(room);
    std::uint64_t t_pos = 28;
    for (std::size_t i = 0; i < texture_count; ++i) {
      TTexture t;
      t.platform = buf.at<std::uint32_t>(t_pos + 24);
      t.name = buf.name(t_pos + 32, 32);
      t.mask_name = buf.name(t_pos + 64, 32);
      t.raster_format = buf.at<std::uint32_t>(t_pos + 96);
      t.format_word = buf.at<std::uint32_t>(t_pos + 100);
      t.width = buf.at<std::uint16_t>(t_pos + 104);
      t.height = buf.at<std::uint16_t>(t_pos + 106);
      t.depth = buf.at<std::uint8_t>(t_pos + 108);
      t.mip_level_count = buf.at<std::uint8_t>(t_pos + 109);
      t.raster_type = buf.at<std::uint8_t>(t_pos + 110);
      t.compression = buf.at<std::uint8_t>(t_pos + 111);
      // The raster format says whether a palette precedes the levels.
      if (t.raster_format & kRasterPal8)
        t.palette_entries = 256;
      else if (t.raster_format & kRasterPal4)
        t.palette_entries = 32;

      names.emplace_back(t.name, i);
      mask_names.emplace_back(t.mask_name, i);
      textures.push_back(std::move(t));
      TTexture& tex = textures.back();
      tex.image.levels.reserve(tex.mip_level_count);

      std::uint64_t p = t_pos + 112;
      std::span<const std::uint8_t> palette;
      if (tex.palette_entries > 0) {
        palette = buf.bytes(p, tex.palette_entries * 4u);
        p += palette.size();
      }
      for (int j = 0; j < tex.mip_level_count; ++j) {
        const std::uint32_t level_size = buf.at<std::uint32_t>(p);
        const auto level = buf.bytes(p + 4, level_size);
        p += 4 + static_cast<std::uint64_t>(level_size);
        const int w = j < 16 ? std::max(1, tex.width >> j) : 1;
        const int h = j < 16 ? std::max(1, tex.height >> j) : 1;
        decode_level(tex, i, plan, compressed_textures, w, h, level, palette);
      }
      tex.image.complete = true;

      if (i + 1 < texture_count) {
        // Some dictionaries are 2 bytes off between textures.
        if (buf.at<std::uint32_t>(p) != rw::kExtension && buf.at<std::uint32_t>(p + 2) == rw::kExtension)
          p += 2;
        else if (p >= 2 && buf.at<std::uint32_t>(p - 2) == rw::kExtension)
          p -= 2;
        // The Extension is stepped over by its declared size.
        const std::uint32_t extension_size =
            buf.at<std::uint32_t>(p) == rw::kExtension ? buf.at<std::uint32_t>(p + 4) : 0;
        t_pos = p + 12 + extension_size;
      }
    }
  } catch (const Corrupt&) {
    error = kTxdCorruptMessage;
    if (report_) report_(kTxdCorruptMessage);
  }
  fill_levels(textures, plan);
  // Sorted even after a fault, so the textures read before it can be found.
  // Equal names stay in file order: the lists were filled in texture order,
  // so the texture index breaks ties.
  auto by_name = [](const auto& a, const auto& b) {
    const int order = folded_compare(a.first, b.first);
    return order < 0 || (order == 0 && a.second < b.second);
  };
  std::sort(names.begin(), names.end(), by_name);
  std::sort(mask_names.begin(), mask_names.end(), by_name);
}

std::optional<std::size_t> TextureDictionary::find_index(std::string_view texture_name) const {
  return find_in(names, texture_name);
}

std::optional<std::size_t> TextureDictionary::find_mask_index(std::string_view mask_name) const {
  return find_in(mask_names, mask_name);
}

}  // namespace torq
