/*
 * Implements Image as a vector of 32-bit premultiplied pixels with alpha in the top byte, so the
 * buffer can serve directly as the drawing library's ARGB32 surface. Decoding goes through
 * stb_image to straight RGBA, which fromRGBA premultiplies; pixel reads un-premultiply through
 * unpack, and setPixel and fill clamp and premultiply through packPremultiplied. PNG encoding
 * wraps the pixel buffer in a temporary drawing-library surface and streams its output into
 * ns::Data through appendCairo, while JPEG first converts to straight RGBA and hands it to
 * stb_image_write through appendBytes.
 */
#include "graphics/Image.h"

#include <cairo.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace cg {

namespace {
// Rounds to nearest and clamps, so 1.2 * 255 = 306 becomes 255 and -0.1 * 255 becomes 0.
inline std::uint8_t clamp8(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

inline std::uint32_t packPremultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Scales each colour by a / 255, rounding to nearest with +127. Example: r = 200, a = 128
    // gives (25600 + 127) / 255 = 100.
    auto pm = [a](std::uint8_t c) { return static_cast<std::uint32_t>((c * a + 127) / 255); };
    return (static_cast<std::uint32_t>(a) << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
}

inline void unpack(std::uint32_t p, std::uint8_t out[4]) {
    std::uint8_t a = p >> 24;
    std::uint8_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    // A fully transparent pixel has lost its colour, so it reads back as all zeros.
    if (a == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // Divides by alpha with rounding; the min guards components stored above alpha. Example:
    // stored r = 100, a = 128 gives (25500 + 64) / 128 = 199, so a stored 200 comes back as 199.
    out[0] = static_cast<std::uint8_t>(std::min(255, (r * 255 + a / 2) / a));
    out[1] = static_cast<std::uint8_t>(std::min(255, (g * 255 + a / 2) / a));
    out[2] = static_cast<std::uint8_t>(std::min(255, (b * 255 + a / 2) / a));
    out[3] = a;
}

// stb_image_write callback; the context is the ns::Data being filled.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<ns::Data*>(context);
    out->append(data, static_cast<std::size_t>(size));
}

// Drawing-library write callback; it always reports success.
cairo_status_t appendCairo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<ns::Data*>(closure)->append(data, length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

// Negative sizes clamp to 0 so the pixel count is never built from a negative number; pixels start
// as zero, which is transparent black.
Image::Image(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)), pixels_(static_cast<std::size_t>(width_) * height_) {}

ns::Ref<Image> Image::create(int width, int height) {
    // Unlike the constructor, create refuses zero sizes.
    if (width <= 0 || height <= 0) return nullptr;
    return ns::make<Image>(width, height);
}

ns::Ref<Image> Image::decode(const ns::Data& bytes) {
    if (bytes.empty()) return nullptr;
    int w = 0, h = 0, n = 0;
    // Asks for 4 channels whatever the source has, so n only receives the file's own count; the
    // stb buffer is freed after fromRGBA has copied it.
    unsigned char* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.length()), &w, &h, &n, 4);
    if (!rgba) return nullptr;
    auto image = fromRGBA(w, h, rgba);
    stbi_image_free(rgba);
    return image;
}

ns::Ref<Image> Image::decodeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    // Reads the whole file at once; an empty file ends in decode returning nullptr.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decode(ns::Data(std::move(bytes)));
}

// rgba must hold width * height * 4 bytes, rows top to bottom with no padding.
ns::Ref<Image> Image::fromRGBA(int width, int height, const std::uint8_t* rgba) {
    auto image = create(width, height);
    if (!image) return nullptr;
    std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = rgba + i * 4;
        image->pixels_[i] = packPremultiplied(p[0], p[1], p[2], p[3]);
    }
    return image;
}

std::vector<std::uint8_t> Image::toRGBA() const {
    std::vector<std::uint8_t> out(pixels_.size() * 4);
    for (std::size_t i = 0; i < pixels_.size(); ++i) unpack(pixels_[i], &out[i * 4]);
    return out;
}

Color Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    std::uint8_t c[4];
    unpack(pixels_[static_cast<std::size_t>(y) * width_ + x], c);
    // Components come back straight, each divided by 255, so values that went through
    // premultiplication may differ slightly from what was set.
    return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0};
}

void Image::pixelRGBA(int x, int y, std::uint8_t out[4]) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    unpack(pixels_[static_cast<std::size_t>(y) * width_ + x], out);
}

void Image::setPixel(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Components are clamped to 0 to 1 through clamp8; coordinates outside the bitmap are ignored.
    pixels_[static_cast<std::size_t>(y) * width_ + x] =
        packPremultiplied(clamp8(c.r * 255), clamp8(c.g * 255), clamp8(c.b * 255), clamp8(c.a * 255));
}

void Image::fill(const Color& c) {
    // Packs the colour once and copies that word into every pixel.
    std::uint32_t p = packPremultiplied(clamp8(c.r * 255), clamp8(c.g * 255), clamp8(c.b * 255), clamp8(c.a * 255));
    std::fill(pixels_.begin(), pixels_.end(), p);
}

bool Image::isOpaque() const {
    // A bitmap with no pixels counts as opaque, since all_of over an empty range is true.
    return std::all_of(pixels_.begin(), pixels_.end(), [](std::uint32_t p) { return (p >> 24) == 0xff; });
}

ns::Ref<Image> Image::copy() const { return ns::make<Image>(*this); }

ns::Ref<Image> Image::cropped(int x, int y, int w, int h) const {
    int x0 = std::max(0, x), y0 = std::max(0, y);
    // Example: on a 10x10 image, cropped(-2, 3, 5, 20) gives x0 = 0, y0 = 3, x1 = 3, y1 = 10, so a
    // 3x7 image.
    int x1 = std::min(width_, x + w), y1 = std::min(height_, y + h);
    if (x1 <= x0 || y1 <= y0) return nullptr;
    auto out = create(x1 - x0, y1 - y0);
    // Rows are copied one by one because source and crop have different strides.
    for (int row = y0; row < y1; ++row)
        std::copy_n(&pixels_[static_cast<std::size_t>(row) * width_ + x0], x1 - x0,
                    &out->pixels_[static_cast<std::size_t>(row - y0) * out->width_]);
    return out;
}

ns::Data Image::encodePNG() const {
    ns::Data out;
    if (pixels_.empty()) return out;
    // libpng through the drawing library is much faster than the single-file encoder.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels_.data())), CAIRO_FORMAT_ARGB32, width_,
        height_, stride());
    cairo_surface_write_to_png_stream(s, appendCairo, &out);
    cairo_surface_destroy(s);
    return out;
}

ns::Data Image::encodeJPEG(double quality) const {
    ns::Data out;
    if (pixels_.empty()) return out;
    auto rgba = toRGBA();
    // Example: 0.75 becomes 75; 0 clamps to 1 and anything above 1 to 100.
    int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    stbi_write_jpg_to_func(appendBytes, &out, width_, height_, 4, rgba.data(), q);
    return out;
}

bool Image::writePNG(const std::string& path) const {
    ns::Data png = encodePNG();
    if (png.empty()) return false;
    // Writing to a sibling ".tmp" file and renaming means path only receives a fully written file.
    std::string tmp = path + ".tmp";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.length()));
        // Checks that the write itself reached the stream, not only the open.
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

std::string Image::describe() const { return "<Image " + std::to_string(width_) + "x" + std::to_string(height_) + ">"; }

}  // namespace cg
