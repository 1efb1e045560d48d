/*
 * Declares a flow layout for the collection view, plus the delegate protocol it queries for each
 * item and each section. The layout keeps its settings as fields with defaults: vertical
 * scrolling, 50 by 50 items, 10 points of line and interitem spacing, and default insets and
 * header and footer sizes. Every delegate method receives the layout itself, so an override can
 * fall back on those settings for cases it does not single out. Per-section attribute objects and
 * the content size are held in private fields, and collectionViewContentSize returns the stored
 * size as it stands rather than computing it.
 */
#pragma once

#include <vector>

#include "uikit/CollectionView.h"
#include "uikit/CollectionViewLayout.h"

namespace ui {

// Forward declaration so the delegate methods below can take the layout by reference before its
// class is defined.
class CollectionViewFlowLayout;

// New layouts start Vertical, as the default of direction_ shows.
enum class CollectionViewScrollDirection { Vertical = 0, Horizontal = 1 };

// The flow layout's questions to the collection view's delegate; the defaults are the layout's
// own values.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
  public:
    // Called per item; because the layout is passed in, an override can return layout.itemSize()
    // for items it leaves unchanged.
    virtual cg::Size collectionViewLayoutSizeForItemAtIndexPath(CollectionView& cv, CollectionViewFlowLayout& layout,
                                                                const IndexPath& p);
    // Sections are addressed by a long index, not an IndexPath.
    virtual cg::EdgeInsets collectionViewLayoutInsetForSectionAtIndex(CollectionView& cv,
                                                                      CollectionViewFlowLayout& layout, long section);
    virtual double collectionViewLayoutMinimumLineSpacingForSectionAtIndex(CollectionView& cv,
                                                                           CollectionViewFlowLayout& layout,
                                                                           long section);
    virtual double collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(CollectionView& cv,
                                                                                CollectionViewFlowLayout& layout,
                                                                                long section);
    virtual cg::Size collectionViewLayoutReferenceSizeForHeaderInSection(CollectionView& cv,
                                                                         CollectionViewFlowLayout& layout,
                                                                         long section);
    virtual cg::Size collectionViewLayoutReferenceSizeForFooterInSection(CollectionView& cv,
                                                                         CollectionViewFlowLayout& layout,
                                                                         long section);
};

// Items in lines along the scroll direction: a line takes as many items as fit across, full
// lines spread their items to the edges (a lone item is centred), the last line keeps the minimum
// spacing; sections have insets and optional header and footer views.
class CollectionViewFlowLayout : public CollectionViewLayout {
  public:
    // Built through ns::make, so every field starts from its in-class default below.
    static ns::Ref<CollectionViewFlowLayout> create() { return ns::make<CollectionViewFlowLayout>(); }

    CollectionViewScrollDirection scrollDirection() const { return direction_; }
    void setScrollDirection(CollectionViewScrollDirection d);
    cg::Size itemSize() const { return itemSize_; }
    void setItemSize(cg::Size s);
    double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double v);
    double minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(double v);
    cg::EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(cg::EdgeInsets e);
    cg::Size headerReferenceSize() const { return headerSize_; }
    void setHeaderReferenceSize(cg::Size s);
    cg::Size footerReferenceSize() const { return footerSize_; }
    void setFooterReferenceSize(cg::Size s);

    void prepareLayout() override;
    // Returns the cached contentSize_ without recomputing it, so it is only as current as the last
    // value written to that field.
    cg::Size collectionViewContentSize() override { return contentSize_; }
    std::vector<ns::Ref<CollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(
        const cg::Rect& rect) override;
    ns::Ref<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) override;
    ns::Ref<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, const IndexPath& indexPath) override;
    // Only a change of size across the scroll direction reflows the lines.
    bool shouldInvalidateLayoutForBoundsChange(const cg::Rect& newBounds) override;

  private:
    // Cache for one section: optional header and footer attribute objects and one attribute object
    // per item.
    struct Section {
        ns::Ref<CollectionViewLayoutAttributes> header, footer;
        std::vector<ns::Ref<CollectionViewLayoutAttributes>> items;
    };
    CollectionViewScrollDirection direction_ = CollectionViewScrollDirection::Vertical;
    // Default item size when neither the setter nor the delegate supplies one.
    cg::Size itemSize_{50, 50};
    double lineSpacing_ = 10, interitemSpacing_ = 10;
    cg::EdgeInsets sectionInset_;
    cg::Size headerSize_, footerSize_;
    // Attribute cache, grouped as Section records.
    std::vector<Section> sections_;
    cg::Size contentSize_;
    cg::Size preparedFor_;
};

}  // namespace ui
