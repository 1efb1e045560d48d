#pragma once

#include <optional>
#include <vector>

#include "uikit/Layer.h"

namespace ui {

// A layer filled with a linear gradient from its start point to its end point (unit
// coordinates of the bounds; top to bottom by default).
class GradientLayer : public Layer {
  public:
    GradientLayer() = default;
    static ns::Ref<GradientLayer> layer();

    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> colors) { colors_ = std::move(colors); }
    // Stop positions 0 to 1, one per colour; nullopt spaces the colours evenly.
    const std::optional<std::vector<double>>& locations() const { return locations_; }
    void setLocations(std::optional<std::vector<double>> locations) { locations_ = std::move(locations); }
    cg::Point startPoint() const { return start_; }
    void setStartPoint(cg::Point p);
    cg::Point endPoint() const { return end_; }
    void setEndPoint(cg::Point p);

  protected:
    GradientLayer(const GradientLayer&) = default;
    ns::Ref<Layer> makeCopy() const override;
    void renderContents(cg::Context& ctx) const override;
    bool getValue(const std::string& key, AnimationValue& out) const override;
    bool setValue(const std::string& key, const AnimationValue& value) override;

  private:
    std::vector<Color> colors_;
    std::optional<std::vector<double>> locations_;
    cg::Point start_{0.5, 0};
    cg::Point end_{0.5, 1};
};

}  // namespace ui
