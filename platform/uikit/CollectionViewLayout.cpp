/*
 * Marks the base layout invalid and asks its still-living collection view to lay out again.
 */
#include "uikit/CollectionViewLayout.h"

#include "uikit/CollectionView.h"

namespace ui {

void CollectionViewLayout::invalidateLayout() {
    valid_ = false;
    if (auto cv = collectionView_.lock()) cv->setNeedsLayout();
}

}  // namespace ui
