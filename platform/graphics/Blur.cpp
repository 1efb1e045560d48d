/*
 * Runs pixel effects in place on 32-bit pixels with four 8-bit channels and alpha in the top byte.
 * The blurs slide a box window along each row and then each column. Each line is first copied to a
 * scratch buffer because the pass overwrites the samples it still has to read. gaussianBlur only
 * chooses a radius and runs three box passes. saturate and tint rewrite the colour channels of
 * each pixel but keep its alpha, and blendWithMask mixes a blurred image with the original by a
 * mask's alpha.
 */
#include "graphics/Blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cg {

namespace {
// The 8-bit channel at the given bit shift.
inline std::uint8_t ch(std::uint32_t p, int shift) { return (p >> shift) & 0xff; }

// One box pass over `count` contiguous samples of src into dst, whose samples are `dstStep` apart.
void boxLine(const std::uint32_t* src, std::uint32_t* dst, int count, int dstStep, int radius) {
    // Sums the first window, centred on sample 0. Indices are clamped, so the edge sample repeats.
    // Each step then adds the sample entering the window and removes the one leaving it, so the
    // cost does not grow with the radius.
    int window = 2 * radius + 1;
    std::uint32_t sum[4] = {0, 0, 0, 0};
    auto at = [&](int i) { return src[std::clamp(i, 0, count - 1)]; };
    for (int i = -radius; i <= radius; ++i) {
        std::uint32_t p = at(i);
        for (int c = 0; c < 4; ++c) sum[c] += ch(p, c * 8);
    }
    for (int i = 0; i < count; ++i) {
        std::uint32_t out = 0;
        // Adding window / 2 before dividing rounds to nearest. With radius 1 and samples 10, 20,
        // 30, the first window is 10+10+20, and (40 + 1) / 3 gives 13.
        for (int c = 0; c < 4; ++c) out |= ((sum[c] + window / 2) / window) << (c * 8);
        dst[static_cast<std::ptrdiff_t>(i) * dstStep] = out;
        std::uint32_t add = at(i + radius + 1), sub = at(i - radius);
        // ch values promote to int, so a negative difference wraps when added to the unsigned sum.
        // The result modulo 2^32 is still the exact new sum.
        for (int c = 0; c < 4; ++c) sum[c] += ch(add, c * 8) - ch(sub, c * 8);
    }
}

void boxPass(Image& image, int rx, int ry) {
    int w = image.width(), h = image.height();
    // Sized to the longer side so the same buffer serves both rows and columns.
    std::vector<std::uint32_t> line(static_cast<std::size_t>(std::max(w, h)));
    std::uint32_t* px = image.pixels();
    if (rx > 0)
        for (int y = 0; y < h; ++y) {
            // The row is copied out first because boxLine writes its output back into that row.
            std::copy_n(px + static_cast<std::size_t>(y) * w, w, line.data());
            boxLine(line.data(), px + static_cast<std::size_t>(y) * w, w, 1, rx);
        }
    if (ry > 0)
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) line[y] = px[static_cast<std::size_t>(y) * w + x];
            // The column is gathered into the buffer, then written back with a step of w.
            boxLine(line.data(), px + x, h, w, ry);
        }
}
}  // namespace

void boxBlur(Image& image, int radius, int iterations) {
    // A nonpositive radius or an empty image does nothing. So do zero or negative iterations.
    if (radius <= 0 || image.width() == 0 || image.height() == 0) return;
    for (int i = 0; i < iterations; ++i) boxPass(image, radius, radius);
}

void gaussianBlur(Image& image, double sigma) {
    if (sigma <= 0) return;
    // Three box blurs of width d approximate a Gaussian: d = floor(sigma * 3 * sqrt(2 pi) / 4 + 0.5).
    int d = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * 3.14159265358979) / 4 + 0.5));
    int r = std::max(1, d / 2);
    boxBlur(image, r, 3);
}

void saturate(Image& image, double s) {
    if (s == 1) return;
    // The luminance-preserving saturation matrix (Rec. 709 weights).
    const double wr = 0.2126, wg = 0.7152, wb = 0.0722;
    // Each row's coefficients add up to 1, so grey pixels stay the same. At s = 0 every row equals
    // the weights, so every channel becomes the luminance.
    double mr[3] = {wr + (1 - wr) * s, wg * (1 - s), wb * (1 - s)};
    double mg[3] = {wr * (1 - s), wg + (1 - wg) * s, wb * (1 - s)};
    double mb[3] = {wr * (1 - s), wg * (1 - s), wb + (1 - wb) * s};
    std::uint32_t* px = image.pixels();
    std::size_t n = static_cast<std::size_t>(image.width()) * image.height();
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t p = px[i];
        double a = ch(p, 24), r = ch(p, 16), g = ch(p, 8), b = ch(p, 0);
        auto clampc = [a](double v) {
            // Clamping each colour to the pixel's alpha keeps it no larger than alpha, as
            // premultiplied pixels need.
            return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, static_cast<long>(a)));
        };
        std::uint32_t nr = clampc(r * mr[0] + g * mr[1] + b * mr[2]);
        std::uint32_t ng = clampc(r * mg[0] + g * mg[1] + b * mg[2]);
        std::uint32_t nb = clampc(r * mb[0] + g * mb[1] + b * mb[2]);
        px[i] = (p & 0xff000000u) | (nr << 16) | (ng << 8) | nb;
    }
}

void tint(Image& image, const Color& c) {
    // A clear tint does nothing, and alpha above 1 is clamped to 1.
    if (c.a <= 0) return;
    std::uint32_t* px = image.pixels();
    std::size_t n = static_cast<std::size_t>(image.width()) * image.height();
    double ta = std::clamp(c.a, 0.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t p = px[i];
        double a = ch(p, 24);
        // Fully transparent pixels are skipped, so their colour stays 0.
        if (a == 0) continue;
        // Source-over of the tint, clipped to the pixel's own coverage.
        auto mix = [&](double dst, double comp) {
            // With ta 0.5, pixel alpha 255, destination 0 and component 1, this is 127.5, which
            // rounds to 128.
            return static_cast<std::uint32_t>(std::lround(comp * 255 * ta * (a / 255) + dst * (1 - ta)));
        };
        std::uint32_t nr = mix(ch(p, 16), c.r), ng = mix(ch(p, 8), c.g), nb = mix(ch(p, 0), c.b);
        // Each channel is capped at 255 before it is packed.
        px[i] = (p & 0xff000000u) | (std::min(nr, 255u) << 16) | (std::min(ng, 255u) << 8) | std::min(nb, 255u);
    }
}

void blendWithMask(Image& blurred, const Image& original, const Image& mask) {
    int w = blurred.width(), h = blurred.height();
    // Only blurred and original must match in size; the mask is scaled to fit them.
    if (original.width() != w || original.height() != h) return;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The mask is stretched over the image.
            int mx = mask.width() == w ? x : x * mask.width() / std::max(1, w);
            int my = mask.height() == h ? y : y * mask.height() / std::max(1, h);
            // Only the mask's alpha is used, scaled to 0..1.
            double m = ch(mask.pixels()[static_cast<std::size_t>(my) * mask.width() + mx], 24) / 255.0;
            std::uint32_t b = blurred.pixels()[static_cast<std::size_t>(y) * w + x];
            std::uint32_t o = original.pixels()[static_cast<std::size_t>(y) * w + x];
            std::uint32_t out = 0;
            for (int c = 0; c < 4; ++c)
                out |= static_cast<std::uint32_t>(std::lround(ch(b, c * 8) * m + ch(o, c * 8) * (1 - m))) << (c * 8);
            blurred.pixels()[static_cast<std::size_t>(y) * w + x] = out;
        }
}

}  // namespace cg
