#include "uikit/CollectionReusableView.h"

namespace ui {

void CollectionReusableView::applyLayoutAttributes(const CollectionViewLayoutAttributes& a) {
    applied_ = a.copy();
    // The frame is set without the transform, which then turns the view about its centre.
    layer()->setTransform(cg::Transform3DIdentity);
    setCenter(a.center());
    setBounds({bounds().origin, a.size()});
    layer()->setTransform(a.transform3D);
    setAlpha(a.alpha);
    setHidden(a.hidden);
    layer()->setZPosition(static_cast<double>(a.zIndex));
}

}  // namespace ui
