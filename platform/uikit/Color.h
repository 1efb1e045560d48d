#pragma once

#include <cstdint>
#include <string>

#include "graphics/Color.h"

namespace ui {

// A colour: red, green, blue and alpha from 0 to 1 (a white level is stored as equal
// components). A value type; where the platform tells "no colour" from a colour, the property
// is a std::optional<Color>.
class Color {
  public:
    constexpr Color() = default;
    constexpr Color(double r, double g, double b, double a) : r_(r), g_(g), b_(b), a_(a) {}

    static Color colorWithRGBA(double r, double g, double b, double a) { return {r, g, b, a}; }
    static Color colorWithWhite(double white, double alpha) { return {white, white, white, alpha}; }
    // 0xRRGGBB.
    static Color colorWithHex(std::uint32_t rgb, double alpha = 1);
    // "#RRGGBB", "0xRRGGBB" or "RRGGBB"; the clear colour for anything else.
    static Color colorWithHexString(const std::string& text, double alpha = 1);

    static Color clearColor() { return {0, 0, 0, 0}; }
    static Color blackColor() { return {0, 0, 0, 1}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    static Color darkGrayColor() { return colorWithWhite(1.0 / 3, 1); }
    static Color grayColor() { return colorWithWhite(0.5, 1); }
    static Color lightGrayColor() { return colorWithWhite(2.0 / 3, 1); }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color greenColor() { return {0, 1, 0, 1}; }
    static Color blueColor() { return {0, 0, 1, 1}; }
    static Color cyanColor() { return {0, 1, 1, 1}; }
    static Color yellowColor() { return {1, 1, 0, 1}; }
    static Color magentaColor() { return {1, 0, 1, 1}; }
    static Color orangeColor() { return {1, 0.5, 0, 1}; }
    static Color purpleColor() { return {0.5, 0, 0.5, 1}; }
    static Color brownColor() { return {0.6, 0.4, 0.2, 1}; }
    static Color lightTextColor() { return colorWithWhite(1, 0.6); }
    static Color darkTextColor() { return colorWithWhite(0, 1); }
    static Color groupTableViewBackgroundColor() { return {0.937, 0.937, 0.957, 1}; }
    // The default tint of controls.
    static Color systemBlueColor() { return {0, 122 / 255.0, 1, 1}; }

    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return a_; }
    // getRed:green:blue:alpha:
    void getRGBA(double* r, double* g, double* b, double* a) const;
    // getWhite:alpha: (the mean of the components).
    void getWhite(double* white, double* alpha) const;
    Color colorWithAlphaComponent(double alpha) const { return {r_, g_, b_, alpha}; }
    cg::Color CGColor() const { return {r_, g_, b_, a_}; }
    static Color fromCGColor(const cg::Color& c) { return {c.r, c.g, c.b, c.a}; }

    bool operator==(const Color& o) const = default;
    std::string describe() const;

  private:
    double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
};

}  // namespace ui
