#pragma once

namespace cg {

// A colour in device RGB with straight (not premultiplied) alpha, components 0 to 1: the
// colour reference that layers and drawing contexts take.
struct Color {
    double r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Color&) const = default;
};

}  // namespace cg
