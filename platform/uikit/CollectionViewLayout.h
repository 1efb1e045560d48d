#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "uikit/CollectionViewLayoutAttributes.h"

namespace ui {

class CollectionView;

// One change of a batch update, as the layout hears of it.
struct CollectionViewUpdateItem {
    enum class Action { Insert = 0, Delete = 1, Reload = 2, Move = 3, None = 4 };
    std::optional<IndexPath> indexPathBeforeUpdate;
    std::optional<IndexPath> indexPathAfterUpdate;
    Action updateAction = Action::None;
};

// Where a collection view's elements go. The collection view calls prepareLayout() after every
// invalidation, then asks for the content size and for the attributes of the elements in its
// visible rectangle. Subclasses override what they lay out.
class CollectionViewLayout : public ns::Object {
  public:
    ns::Ref<CollectionView> collectionView() const { return collectionView_.lock(); }

    virtual void prepareLayout() {}
    virtual cg::Size collectionViewContentSize() { return cg::SizeZero; }
    virtual std::vector<ns::Ref<CollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(
        const cg::Rect& rect) {
        return {};
    }
    virtual ns::Ref<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) {
        return nullptr;
    }
    virtual ns::Ref<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, const IndexPath& indexPath) {
        return nullptr;
    }
    // Asked on every change of the visible rectangle (scrolling included).
    virtual bool shouldInvalidateLayoutForBoundsChange(const cg::Rect& newBounds) { return false; }
    // The collection view prepares the layout again before its next layout.
    virtual void invalidateLayout();
    bool isValid() const { return valid_; }

    virtual void prepareForCollectionViewUpdates(const std::vector<CollectionViewUpdateItem>& updateItems) {}
    virtual void finalizeCollectionViewUpdates() {}
    virtual ns::Ref<CollectionViewLayoutAttributes> initialLayoutAttributesForAppearingItemAtIndexPath(
        const IndexPath& indexPath) {
        return nullptr;
    }
    virtual ns::Ref<CollectionViewLayoutAttributes> finalLayoutAttributesForDisappearingItemAtIndexPath(
        const IndexPath& indexPath) {
        return nullptr;
    }
    // Where a flick stops: the proposed offset (velocity in points per millisecond) unless the
    // layout snaps it.
    virtual cg::Point targetContentOffsetForProposedContentOffset(cg::Point proposed, cg::Point velocity) {
        return proposed;
    }
    virtual cg::Point targetContentOffsetForProposedContentOffset(cg::Point proposed) { return proposed; }

  private:
    friend class CollectionView;
    ns::Weak<CollectionView> collectionView_;
    bool valid_ = false;
};

}  // namespace ui
