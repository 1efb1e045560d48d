#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "graphics/Color.h"

namespace cg {

// A bitmap of width x height pixels, 32 bits each, premultiplied alpha, in the drawing library's
// native ARGB layout (alpha in the top byte of each native-endian word).
class Image : public ns::Object {
  public:
    Image(int width, int height);

    // A fully transparent bitmap; nullptr for a non-positive size.
    static ns::Ref<Image> create(int width, int height);
    // PNG, JPEG, GIF (first frame), BMP; nullptr when the bytes are not an image.
    static ns::Ref<Image> decode(const ns::Data& bytes);
    static ns::Ref<Image> decodeFile(const std::string& path);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ * 4; }
    std::uint32_t* pixels() { return pixels_.data(); }
    const std::uint32_t* pixels() const { return pixels_.data(); }

    // The pixel with straight alpha, components 0 to 1; clear outside the bitmap.
    Color pixelAt(int x, int y) const;
    // The pixel as 8-bit straight RGBA.
    void pixelRGBA(int x, int y, std::uint8_t out[4]) const;
    void setPixel(int x, int y, const Color& c);
    void fill(const Color& c);
    bool isOpaque() const;

    ns::Ref<Image> copy() const;
    // The part inside the rectangle (clipped to the bitmap); nullptr when nothing is left.
    ns::Ref<Image> cropped(int x, int y, int w, int h) const;

    ns::Data encodePNG() const;
    // quality 0 to 1.
    ns::Data encodeJPEG(double quality) const;
    bool writePNG(const std::string& path) const;

    // Straight 8-bit RGBA rows, top to bottom, and back.
    std::vector<std::uint8_t> toRGBA() const;
    static ns::Ref<Image> fromRGBA(int width, int height, const std::uint8_t* rgba);

    std::string describe() const override;

  private:
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace cg
