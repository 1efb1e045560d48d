/*
 * Declares the record a collection-view layout hands back for one element: index path, element
 * category and kind, frame, 3-D transform, alpha, z-index and hidden flag. The two factories
 * differ only in category and kind, and copy() duplicates every field through the copy
 * constructor. Centre and size are not stored but derived from frame_, so changing one keeps the
 * other consistent.
 */
#pragma once

#include <optional>
#include <string>

#include "foundation/Object.h"
#include "graphics/AffineTransform.h"
#include "graphics/Geometry.h"
#include "graphics/Transform3D.h"
#include "uikit/IndexPath.h"

namespace ui {

enum class CollectionElementCategory { Cell = 0, SupplementaryView = 1, DecorationView = 2 };

// Where and how one element of a collection view shows: frame (or centre and size), 3-D
// transform, alpha, z-index, hidden.
class CollectionViewLayoutAttributes : public ns::Object {
  public:
    static ns::Ref<CollectionViewLayoutAttributes> layoutAttributesForCellWithIndexPath(const IndexPath& p) {
        auto a = ns::make<CollectionViewLayoutAttributes>();
        a->indexPath = p;
        return a;
    }
    static ns::Ref<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                                              const IndexPath& p) {
        // Reuses the cell factory, then overwrites the category and kind it left at their
        // defaults.
        auto a = layoutAttributesForCellWithIndexPath(p);
        a->representedElementCategory = CollectionElementCategory::SupplementaryView;
        a->representedElementKind = kind;
        return a;
    }
    ns::Ref<CollectionViewLayoutAttributes> copy() const { return ns::make<CollectionViewLayoutAttributes>(*this); }

    cg::Rect frame() const { return frame_; }
    void setFrame(const cg::Rect& f) { frame_ = f; }
    cg::Point center() const { return {frame_.midX(), frame_.midY()}; }
    // Keeps the size and moves the origin: size 40x20 centred on (100,50) gives origin (80,40).
    void setCenter(cg::Point c) { frame_.origin = {c.x - frame_.size.width / 2, c.y - frame_.size.height / 2}; }
    cg::Size size() const { return frame_.size; }
    void setSize(cg::Size s) {
        // The centre is captured before resizing so the element grows around it: frame (0,0,40,20)
        // resized to 60x60 becomes (-10,-20,60,60).
        cg::Point c = center();
        frame_.size = s;
        setCenter(c);
    }
    // The origin is always zero; only the size comes from the frame.
    cg::Rect bounds() const { return {0, 0, frame_.size.width, frame_.size.height}; }

    IndexPath indexPath;
    CollectionElementCategory representedElementCategory = CollectionElementCategory::Cell;
    // The supplementary view's kind ("UICollectionElementKindSectionHeader", ...); empty for cells.
    std::string representedElementKind;
    cg::Transform3D transform3D = cg::Transform3DIdentity;
    double alpha = 1;
    long zIndex = 0;
    bool hidden = false;

  private:
    cg::Rect frame_;
};

}  // namespace ui
