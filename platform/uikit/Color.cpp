/*
 * Builds colours from packed or textual hex values, and reads components, a grey level and a text
 * description back out.
 */
#include "uikit/Color.h"

#include <cctype>
#include <cstdio>

namespace ui {

Color Color::colorWithHex(std::uint32_t rgb, double alpha) {
    // Each 8-bit channel is divided by 255: 0xFF8000 gives red 1, green about 0.502 and blue 0.
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
}

Color Color::colorWithHexString(const std::string& text, double alpha) {
    std::string s = text;
    // At most one prefix is stripped; a bare "0x" is left as is and then fails the length test.
    if (!s.empty() && s[0] == '#')
        s = s.substr(1);
    else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s = s.substr(2);
    if (s.size() != 6) return clearColor();
    std::uint32_t v = 0;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return clearColor();
        // Accumulates in base 16, with letters of either case mapped through tolower to 10–15.
        v = v * 16 + static_cast<std::uint32_t>(
                         std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return colorWithHex(v, alpha);
}

void Color::getRGBA(double* r, double* g, double* b, double* a) const {
    if (r) *r = r_;
    if (g) *g = g_;
    if (b) *b = b_;
    if (a) *a = a_;
}

void Color::getWhite(double* white, double* alpha) const {
    // A plain average of the three components, with no weighting.
    if (white) *white = (r_ + g_ + b_) / 3;
    if (alpha) *alpha = a_;
}

std::string Color::describe() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "UIDeviceRGBColorSpace %g %g %g %g", r_, g_, b_, a_);
    return buf;
}

}  // namespace ui
