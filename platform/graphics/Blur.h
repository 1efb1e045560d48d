#pragma once

#include "graphics/Color.h"
#include "graphics/Image.h"

namespace cg {

// Pixel routines behind the image effects. All work in place on premultiplied pixels.

// A box blur of the given radius in pixels (a window of 2 * radius + 1), horizontal then
// vertical, repeated `iterations` times. Edges repeat the border pixels.
void boxBlur(Image& image, int radius, int iterations = 1);
// A blur close to a Gaussian of standard deviation `sigma` pixels: three box passes sized for it.
void gaussianBlur(Image& image, double sigma);
// Scales the colour saturation: 1 leaves the image alone, 0 makes it grey, above 1 more vivid,
// negative inverts the hues.
void saturate(Image& image, double factor);
// Composites the colour over every pixel, keeping the pixel's own alpha (a tint).
void tint(Image& image, const Color& color);
// Keeps `blurred` where the mask is opaque and `original` where it is transparent.
void blendWithMask(Image& blurred, const Image& original, const Image& mask);

}  // namespace cg
