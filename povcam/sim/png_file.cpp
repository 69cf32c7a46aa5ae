/*
 * Encodes a screen picture through libpng as an 8-bit RGB PNG into a ".part" file beside the
 * target, then renames that file over the target. encode makes every libpng call. When libpng
 * reports an error, pngFailed longjmps back into encode, which returns the reason as a string.
 * writePng checks the picture, builds the row pointers and owns the file. It turns any reason into
 * an exception after removing the temporary file.
 */
#include "png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace povcam::sim {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng's error handler stores the message in the string given as the error pointer to
// png_create_write_struct, then jumps back to encode's setjmp, which returns that string.
[[noreturn]] void pngFailed(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

// Warnings are dropped, so libpng reports nothing for them.
void pngWarning(png_structp, png_const_charp) {}

// Writes the whole image to an open file; returns an empty string or libpng's
// reason. No C++ object with a destructor lives across the setjmp.
std::string encode(std::FILE* file, const simgame::ScreenImage& image, std::vector<png_bytep>& rows) {
  std::string failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, pngFailed, pngWarning);
  if (png == nullptr) return "cannot start the PNG encoder";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "cannot start the PNG encoder";
  }
  // Execution comes back here with a non-zero result when pngFailed jumps; both structs are freed
  // before the reason is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return failure.empty() ? "the PNG encoder failed" : failure;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

}  // namespace

void writePng(const std::filesystem::path& file, const simgame::ScreenImage& image) {
  // Rejects a zero size or a buffer that is not width*height*3 bytes; for example, a 4 by 2
  // picture needs exactly 24 bytes.
  if (image.width == 0 || image.height == 0 || image.rgb.size() != std::size_t{image.width} * image.height * 3) {
    throw std::runtime_error("cannot write " + file.string() + ": the picture is empty");
  }
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    rows[y] = const_cast<png_bytep>(&image.rgb[std::size_t{y} * image.width * 3]);
  }
  std::filesystem::path temporary = file;
  temporary += ".part";
  std::string failure;
  {
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(temporary.string().c_str(), "wb"));
    if (!out) {
      throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
    }
    failure = encode(out.get(), image, rows);
    // Buffered bytes are flushed and the stream's error flag is checked before the closer runs at
    // the end of this block, so a short write is reported as a failure.
    if (failure.empty() && std::fflush(out.get()) != 0) failure = std::strerror(errno);
    if (failure.empty() && std::ferror(out.get()) != 0) failure = "write error";
  }
  std::error_code error;
  if (failure.empty()) {
    std::filesystem::rename(temporary, file, error);
    if (!error) return;
    failure = error.message();
  }
  // On any failure, including a failed rename, the partial file is removed; the result of that
  // removal does not change the exception thrown.
  std::filesystem::remove(temporary, error);
  throw std::runtime_error("cannot write " + file.string() + ": " + failure);
}

}  // namespace povcam::sim
