#pragma once

#include <memory>
#include <vector>

#include "foundation/Object.h"
#include "graphics/AffineTransform.h"
#include "graphics/Color.h"
#include "graphics/Image.h"
#include "graphics/Path.h"
#include "graphics/Recording.h"

struct _cairo;

namespace cg {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class PathDrawingMode { Fill, EOFill, Stroke, FillStroke, EOFillStroke };
enum class BlendMode {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    Clear,
    Copy,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    Xor,
    PlusLighter,
};
enum class InterpolationQuality { Default, None, Low, Medium, High };

// A drawing context: the platform's graphics context over a bitmap, a recording or a drawing
// surface supplied by the caller. Coordinates are in points with y pointing down; images are
// drawn upright. Colour, alpha, line settings and the clip are saved and restored together.
class Context {
  public:
    // Draws into `image` (kept alive by the context), `scale` device pixels to the point.
    static std::unique_ptr<Context> createBitmap(ns::Ref<Image> image, double scale = 1);
    // Records drawing for replay; finishRecording() hands the result over.
    static std::unique_ptr<Context> createRecording();
    // Draws through a drawing-library context owned by the caller.
    static std::unique_ptr<Context> wrap(_cairo* cr);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    _cairo* cairo() const { return cr_; }
    // The bitmap of a bitmap context (nullptr otherwise).
    const ns::Ref<Image>& image() const { return image_; }
    // Flushes pending drawing into the bitmap.
    void flush();
    // Recording contexts: ends recording; the context draws nothing afterwards.
    ns::Ref<Recording> finishRecording();
    // Device pixels per point at the current transform (the larger axis scale).
    double deviceScale() const;

    void saveGState();
    void restoreGState();
    void translateCTM(double dx, double dy);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double angle);
    void concatCTM(const AffineTransform& t);
    AffineTransform getCTM() const;

    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    Color fillColor() const { return state_.back().fill; }
    Color strokeColor() const { return state_.back().stroke; }
    void setLineWidth(double w);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    void setLineDash(double phase, const std::vector<double>& lengths);
    // Global alpha applied to everything drawn afterwards.
    void setAlpha(double alpha);
    double alpha() const { return state_.back().alpha; }
    void setBlendMode(BlendMode mode);
    void setShouldAntialias(bool on);
    void setInterpolationQuality(InterpolationQuality q);

    void beginPath();
    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    void addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void addQuadCurveToPoint(double cx, double cy, double x, double y);
    void addRect(const Rect& r);
    void addEllipseInRect(const Rect& r);
    // Clockwise on screen (y down) when `clockwise`.
    void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise);
    void addPath(const Path& path);
    void closePath();
    bool isPathEmpty() const;

    void fillPath();
    void eoFillPath();
    void strokePath();
    void drawPath(PathDrawingMode mode);
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void strokeRectWithWidth(const Rect& r, double width);
    // Makes the rectangle fully transparent.
    void clearRect(const Rect& r);
    void fillEllipseInRect(const Rect& r);
    void strokeEllipseInRect(const Rect& r);
    // Pairs of points, one segment each.
    void strokeLineSegments(const std::vector<Point>& points);

    void clip();
    void eoClip();
    void clipToRect(const Rect& r);
    // Clips to the mask's alpha stretched over the rectangle.
    void clipToMask(const Rect& r, const Image& mask);
    Rect getClipBoundingBox() const;

    // The image stretched over the rectangle.
    void drawImage(const Rect& r, const Image& image);
    void drawRecording(const Recording& recording);
    // Axial gradient from `start` to `end`; locations default to evenly spaced stops.
    void drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations, Point start,
                            Point end, bool extendBefore = true, bool extendAfter = true);
    void drawRadialGradient(const std::vector<Color>& colors, const std::vector<double>& locations, Point startCenter,
                            double startRadius, Point endCenter, double endRadius);

    // Everything drawn until the matching end is composited as one group with the current alpha.
    void beginTransparencyLayer();
    void endTransparencyLayer();

  private:
    struct State {
        Color fill{0, 0, 0, 1};
        Color stroke{0, 0, 0, 1};
        double alpha = 1;
        BlendMode blend = BlendMode::Normal;
        InterpolationQuality quality = InterpolationQuality::Default;
    };
    Context(_cairo* cr, bool owned);
    void applySource(const Color& c);
    void applyBlend();

    _cairo* cr_;
    bool owned_;
    ns::Ref<Image> image_;
    bool recording_ = false;
    std::vector<State> state_{State{}};
    std::vector<double> layerAlpha_;
};

}  // namespace cg
