// Draws the plain named images of images.list into a folder, at 1x and @2x:
//   quorlo_image_generator <images.list> <output folder>
// Each image is a simple white (or coloured) glyph on a transparent background, or a filled
// placeholder, legible in screenshots and sized as the screens expect.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/Context.h"
#include "graphics/Image.h"
#include "graphics/Path.h"

namespace {

// Angles are in radians. The arcs and the chevron rotations use kPi for half and quarter turns.
constexpr double kPi = 3.14159265358979323846;

// One parsed entry of images.list. The size is in points, and main multiplies it by 1 and 2 to get
// pixel sizes.
struct Spec {
    std::string name;
    double width = 0, height = 0;
    std::string shape;
    // This default is always replaced, because main rejects a line whose colour field does not
    // parse.
    cg::Color color{1, 1, 1, 1};
    // Set only when an optional sixth field parses as a colour. Otherwise background is ignored,
    // both by the backdrop and by the placeholder gradient.
    bool hasBackground = false;
    cg::Color background{0, 0, 0, 1};
};

// Takes RRGGBB or RRGGBBAA hex. The six-digit form gets alpha ff appended. Any other length
// returns false and leaves out untouched. For example, "ff8000" gives 0xff8000, shifted to
// 0xff8000ff, which yields r = 1, g ≈ 0.502, b = 0, a = 1.
bool parseColor(const std::string& hex, cg::Color& out) {
    if (hex.size() != 6 && hex.size() != 8) return false;
    unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
    if (hex.size() == 6) v = (v << 8) | 0xff;
    out = {((v >> 24) & 0xff) / 255.0, ((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
    return true;
}

// Strokes a right-pointing arrowhead around the centre, then turns it by angle. Save and restore
// keep the translate, the rotation and the round caps from leaking into later drawing. For
// example, w = h = 24 gives points (-2.88,-7.2), (4.32,0), (-2.88,7.2) and a 2.4-point stroke.
void chevron(cg::Context& c, double w, double h, double angle) {
    double s = std::min(w, h);
    c.saveGState();
    c.translateCTM(w / 2, h / 2);
    c.rotateCTM(angle);
    c.beginPath();
    c.moveToPoint(-s * 0.12, -s * 0.3);
    c.addLineToPoint(s * 0.18, 0);
    c.addLineToPoint(-s * 0.12, s * 0.3);
    c.setLineWidth(s * 0.1);
    c.setLineCap(cg::LineCap::Round);
    c.setLineJoin(cg::LineJoin::Round);
    c.strokePath();
    c.restoreGState();
}

// All coordinates are in points. The context's scale maps them to pixels, so the same code serves
// 1x and @2x. Sizes derive from m, the shorter side, so glyphs keep their proportions in
// non-square images. A shape keyword matching no branch leaves only the optional backdrop.
void draw(cg::Context& c, const Spec& s) {
    double w = s.width, h = s.height, m = std::min(w, h);
    double cx = w / 2, cy = h / 2;
    c.setFillColor(s.color);
    c.setStrokeColor(s.color);
    // Stroke width defaults to 8% of the shorter side, but never below 1 point. For example, m =
    // 10 gives 1 rather than 0.8. Shapes that need bolder strokes set their own width below.
    c.setLineWidth(std::max(1.0, m * 0.08));
    const std::string& k = s.shape;
    // The rounded backdrop goes first so the glyph lands on top. The fill colour is then put back.
    // Placeholder skips it because it uses background as its gradient's second colour instead.
    if (s.hasBackground && k != "placeholder") {
        c.setFillColor(s.background);
        c.beginPath();
        c.addPath(cg::Path::withRoundedRect({0, 0, w, h}, m * 0.18, m * 0.18));
        c.fillPath();
        c.setFillColor(s.color);
    }
    if (k == "play") {
        c.beginPath();
        c.moveToPoint(cx - m * 0.2, cy - m * 0.28);
        c.addLineToPoint(cx + m * 0.28, cy);
        c.addLineToPoint(cx - m * 0.2, cy + m * 0.28);
        c.closePath();
        c.fillPath();
        // The ring is inset by 6% of m on each side and follows w and h, so a non-square image
        // gets an ellipse.
        c.strokeEllipseInRect({m * 0.06, m * 0.06, w - m * 0.12, h - m * 0.12});
    } else if (k == "pause") {
        c.fillRect({cx - m * 0.22, cy - m * 0.28, m * 0.15, m * 0.56});
        c.fillRect({cx + m * 0.07, cy - m * 0.28, m * 0.15, m * 0.56});
    } else if (k == "stop") {
        c.fillRect({cx - m * 0.25, cy - m * 0.25, m * 0.5, m * 0.5});
    } else if (k == "close") {
        c.setLineCap(cg::LineCap::Round);
        c.setLineWidth(m * 0.1);
        // Points are taken in pairs, one segment per pair. Four points make the two diagonals.
        c.strokeLineSegments({{cx - m * 0.25, cy - m * 0.25},
                              {cx + m * 0.25, cy + m * 0.25},
                              {cx + m * 0.25, cy - m * 0.25},
                              {cx - m * 0.25, cy + m * 0.25}});
    } else if (k == "check") {
        c.setLineCap(cg::LineCap::Round);
        c.setLineJoin(cg::LineJoin::Round);
        c.setLineWidth(m * 0.1);
        c.beginPath();
        c.moveToPoint(cx - m * 0.28, cy);
        c.addLineToPoint(cx - m * 0.08, cy + m * 0.22);
        c.addLineToPoint(cx + m * 0.3, cy - m * 0.25);
        c.strokePath();
    } else if (k == "lock") {
        c.beginPath();
        c.addPath(cg::Path::withRoundedRect({cx - m * 0.28, cy - m * 0.05, m * 0.56, m * 0.38}, m * 0.06, m * 0.06));
        c.fillPath();
        c.setLineWidth(m * 0.09);
        c.beginPath();
        // The upper half-circle is the shackle. The second moveToPoint starts a separate subpath
        // for the left leg. Both legs end at cy, just inside the body that starts at cy - 0.05m.
        c.addArc(cx, cy - m * 0.08, m * 0.17, kPi, 0, true);
        c.addLineToPoint(cx + m * 0.17, cy);
        c.moveToPoint(cx - m * 0.17, cy - m * 0.08);
        c.addLineToPoint(cx - m * 0.17, cy);
        c.strokePath();
    } else if (k == "replay" || k == "refresh") {
        c.setLineWidth(m * 0.09);
        c.beginPath();
        // The arc stops short of a full circle to leave a gap. The triangle then spans cy - 0.42m
        // to cy - 0.14m, centred on the arc's top point at cy - 0.28m, as the arrowhead.
        c.addArc(cx, cy, m * 0.28, -kPi / 2, kPi * 1.2, true);
        c.strokePath();
        c.beginPath();
        c.moveToPoint(cx, cy - m * 0.42);
        c.addLineToPoint(cx + m * 0.16, cy - m * 0.28);
        c.addLineToPoint(cx, cy - m * 0.14);
        c.closePath();
        c.fillPath();
    } else if (k == "chevron-left") {
        // The left, up and down chevrons are the right-pointing one turned by a half turn or a
        // quarter turn.
        chevron(c, w, h, kPi);
    } else if (k == "chevron-right") {
        chevron(c, w, h, 0);
    } else if (k == "chevron-up") {
        chevron(c, w, h, -kPi / 2);
    } else if (k == "chevron-down") {
        chevron(c, w, h, kPi / 2);
    } else if (k == "menu") {
        // i = -1, 0, 1 places three bars 0.22m apart, each 0.1m tall and centred on its offset.
        for (int i = -1; i <= 1; ++i) c.fillRect({cx - m * 0.3, cy + i * m * 0.22 - m * 0.05, m * 0.6, m * 0.1});
    } else if (k == "more") {
        // Three dots 0.14m wide, with centres 0.25m apart.
        for (int i = -1; i <= 1; ++i)
            c.fillEllipseInRect({cx + i * m * 0.25 - m * 0.07, cy - m * 0.07, m * 0.14, m * 0.14});
    } else if (k == "cast") {
        c.strokeRect({cx - m * 0.32, cy - m * 0.25, m * 0.64, m * 0.48});
        c.fillEllipseInRect({cx - m * 0.36, cy + m * 0.12, m * 0.12, m * 0.12});
        c.beginPath();
        c.addArc(cx - m * 0.3, cy + m * 0.18, m * 0.2, -kPi / 2, 0, true);
        c.strokePath();
    } else if (k == "airplay") {
        c.strokeRect({cx - m * 0.32, cy - m * 0.3, m * 0.64, m * 0.4});
        c.beginPath();
        c.moveToPoint(cx, cy);
        c.addLineToPoint(cx + m * 0.2, cy + m * 0.32);
        c.addLineToPoint(cx - m * 0.2, cy + m * 0.32);
        c.closePath();
        c.fillPath();
    } else if (k == "cc") {
        c.beginPath();
        c.addPath(cg::Path::withRoundedRect({cx - m * 0.35, cy - m * 0.25, m * 0.7, m * 0.5}, m * 0.08, m * 0.08));
        c.strokePath();
        c.fillRect({cx - m * 0.22, cy - m * 0.05, m * 0.16, m * 0.1});
        c.fillRect({cx + m * 0.06, cy - m * 0.05, m * 0.16, m * 0.1});
    } else if (k == "fullscreen") {
        // a is the half-size of the square the corners sit on, and l is the length of each bracket
        // arm.
        double a = m * 0.3, l = m * 0.14;
        c.setLineWidth(m * 0.08);
        // Sixteen points make eight segments, two per corner.
        c.strokeLineSegments({{cx - a, cy - a},
                              {cx - a + l, cy - a},
                              {cx - a, cy - a},
                              {cx - a, cy - a + l},
                              {cx + a, cy + a},
                              {cx + a - l, cy + a},
                              {cx + a, cy + a},
                              {cx + a, cy + a - l},
                              {cx + a, cy - a},
                              {cx + a - l, cy - a},
                              {cx + a, cy - a},
                              {cx + a, cy - a + l},
                              {cx - a, cy + a},
                              {cx - a + l, cy + a},
                              {cx - a, cy + a},
                              {cx - a, cy + a - l}});
    } else if (k == "share") {
        // A 0.1m-high stem, an arrowhead, and an open box whose top edge crosses the stem.
        c.strokeRect({cx - m * 0.25, cy - m * 0.05, m * 0.5, m * 0.35});
        c.strokeLineSegments({{cx, cy + m * 0.1}, {cx, cy - m * 0.38}});
        c.beginPath();
        c.moveToPoint(cx - m * 0.12, cy - m * 0.26);
        c.addLineToPoint(cx, cy - m * 0.38);
        c.addLineToPoint(cx + m * 0.12, cy - m * 0.26);
        c.strokePath();
    } else if (k == "volume" || k == "volume-off") {
        // The six-point closed polygon is the speaker body shared by both volume shapes. volume
        // adds one arc, and volume-off adds a cross.
        c.beginPath();
        c.moveToPoint(cx - m * 0.32, cy - m * 0.1);
        c.addLineToPoint(cx - m * 0.18, cy - m * 0.1);
        c.addLineToPoint(cx, cy - m * 0.28);
        c.addLineToPoint(cx, cy + m * 0.28);
        c.addLineToPoint(cx - m * 0.18, cy + m * 0.1);
        c.addLineToPoint(cx - m * 0.32, cy + m * 0.1);
        c.closePath();
        c.fillPath();
        if (k == "volume") {
            c.beginPath();
            c.addArc(cx, cy, m * 0.22, -kPi / 4, kPi / 4, true);
            c.strokePath();
        } else {
            c.strokeLineSegments({{cx + m * 0.1, cy - m * 0.12},
                                  {cx + m * 0.34, cy + m * 0.12},
                                  {cx + m * 0.34, cy - m * 0.12},
                                  {cx + m * 0.1, cy + m * 0.12}});
        }
    } else if (k == "badge") {
        c.beginPath();
        c.addPath(cg::Path::withRoundedRect({m * 0.1, m * 0.1, w - m * 0.2, h - m * 0.2}, m * 0.12, m * 0.12));
        c.strokePath();
        c.fillRect({cx - m * 0.2, cy - m * 0.04, m * 0.4, m * 0.08});
    } else if (k == "logo") {
        // A ring and a bar: the network's mark, simplified.
        double r = std::min(w, h) * 0.4;
        // The ring is centred at x = h/2 and the bar is drawn only when w > 1.5h. For example, w =
        // 90 and h = 30 give r = 12, a ring box at x = 3 with a 4.2-point stroke, and a bar at x =
        // 33, 51 wide and 8.4 tall.
        c.setLineWidth(r * 0.35);
        c.strokeEllipseInRect({h * 0.5 - r, cy - r, 2 * r, 2 * r});
        if (w > h * 1.5) c.fillRect({h * 1.1, cy - r * 0.35, w - h * 1.3, r * 0.7});
    } else if (k == "circle") {
        // circle, ring and thumb follow w and h with insets of 10%, 10% and 5% of m.
        c.fillEllipseInRect({m * 0.1, m * 0.1, w - m * 0.2, h - m * 0.2});
    } else if (k == "ring") {
        c.strokeEllipseInRect({m * 0.1, m * 0.1, w - m * 0.2, h - m * 0.2});
    } else if (k == "thumb") {
        c.fillEllipseInRect({m * 0.05, m * 0.05, w - m * 0.1, h - m * 0.1});
    } else if (k == "rect") {
        c.fillRect({m * 0.15, m * 0.2, w - m * 0.3, h - m * 0.4});
    } else if (k == "placeholder") {
        // A vertical gradient from color at y = 0 to background at y = h. Without a background
        // both ends are color, which gives a flat fill.
        c.drawLinearGradient({s.color, s.hasBackground ? s.background : s.color}, {}, {0, 0}, {0, h});
        // A faint cross marks it as a stand-in picture.
        c.setStrokeColor({1, 1, 1, 0.08});
        // Two points here means four pixels in the @2x image.
        c.setLineWidth(2);
        c.strokeLineSegments({{0, 0}, {w, h}, {w, 0}, {0, h}});
    }
}

}  // namespace

// Returns 2 on wrong arguments and 1 on the first unreadable line or failed write. In that case
// the images written so far stay in the folder.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <images.list> <output folder>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::filesystem::path out(argv[2]);
    // Creates nested folders as needed. This overload throws std::filesystem::filesystem_error if
    // it cannot.
    std::filesystem::create_directories(out);
    std::string line;
    int count = 0, lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // Skipped lines still advance lineNo, so error messages cite the real line of the file.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        Spec s;
        std::string color, background;
        // The fields are separated by whitespace: name, width, height, shape, colour, then an
        // optional background. For example: "play 44 44 play ffffff 00000080". A missing field or
        // a bad colour stops the run. Fields after the sixth are ignored.
        if (!(ss >> s.name >> s.width >> s.height >> s.shape >> color) || !parseColor(color, s.color)) {
            std::fprintf(stderr, "%s:%d: cannot read \"%s\"\n", argv[1], lineNo, line.c_str());
            return 1;
        }
        // A background that fails to parse is not an error. It just leaves the image without a
        // backdrop.
        if (ss >> background) s.hasBackground = parseColor(background, s.background);
        for (int scale : {1, 2}) {
            // Pixel sizes round up. For example, a width of 22.5 gives 23 pixels at 1x and 45 at
            // 2x.
            auto image = cg::Image::create(static_cast<int>(std::ceil(s.width * scale)),
                                           static_cast<int>(std::ceil(s.height * scale)));
            // The scale passed here is what lets draw work in points.
            auto ctx = cg::Context::createBitmap(image, scale);
            draw(*ctx, s);
            // Flushing before writePNG makes sure the drawing has reached the image's pixels.
            ctx->flush();
            std::string file = s.name + (scale == 2 ? "@2x.png" : ".png");
            if (!image->writePNG((out / file).string())) {
                std::fprintf(stderr, "cannot write %s\n", (out / file).c_str());
                return 1;
            }
        }
        // Counts list entries, not files. Each entry writes two files.
        ++count;
    }
    std::printf("%d named images\n", count);
    return 0;
}
