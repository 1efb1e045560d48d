/*
 * Implements a flow layout: items fill lines across the scroll direction, and the lines stack
 * along it, with optional header and footer bands and insets per section. prepareLayout computes
 * every frame at once into per-section lists and records the bounds size it used. The lookups then
 * read those lists: rect queries search each section's items, which are in line order, and
 * index-path lookups index them directly. Per-section values come from the collection view's
 * delegate when it is a CollectionViewDelegateFlowLayout; otherwise the layout's own properties
 * are used.
 */
#include "uikit/CollectionViewFlowLayout.h"

#include <algorithm>

namespace ui {

// Each default answer returns the layout's own property, so a flow delegate may override only some
// of these questions.
cg::Size CollectionViewDelegateFlowLayout::collectionViewLayoutSizeForItemAtIndexPath(CollectionView&,
                                                                                      CollectionViewFlowLayout& layout,
                                                                                      const IndexPath&) {
    return layout.itemSize();
}
cg::EdgeInsets CollectionViewDelegateFlowLayout::collectionViewLayoutInsetForSectionAtIndex(
    CollectionView&, CollectionViewFlowLayout& layout, long) {
    return layout.sectionInset();
}
double CollectionViewDelegateFlowLayout::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    CollectionView&, CollectionViewFlowLayout& layout, long) {
    return layout.minimumLineSpacing();
}
double CollectionViewDelegateFlowLayout::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
    CollectionView&, CollectionViewFlowLayout& layout, long) {
    return layout.minimumInteritemSpacing();
}
cg::Size CollectionViewDelegateFlowLayout::collectionViewLayoutReferenceSizeForHeaderInSection(
    CollectionView&, CollectionViewFlowLayout& layout, long) {
    return layout.headerReferenceSize();
}
cg::Size CollectionViewDelegateFlowLayout::collectionViewLayoutReferenceSizeForFooterInSection(
    CollectionView&, CollectionViewFlowLayout& layout, long) {
    return layout.footerReferenceSize();
}

void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection d) {
    direction_ = d;
    invalidateLayout();
}
void CollectionViewFlowLayout::setItemSize(cg::Size s) {
    itemSize_ = s;
    invalidateLayout();
}
void CollectionViewFlowLayout::setMinimumLineSpacing(double v) {
    lineSpacing_ = v;
    invalidateLayout();
}
void CollectionViewFlowLayout::setMinimumInteritemSpacing(double v) {
    interitemSpacing_ = v;
    invalidateLayout();
}
void CollectionViewFlowLayout::setSectionInset(cg::EdgeInsets e) {
    sectionInset_ = e;
    invalidateLayout();
}
void CollectionViewFlowLayout::setHeaderReferenceSize(cg::Size s) {
    headerSize_ = s;
    invalidateLayout();
}
void CollectionViewFlowLayout::setFooterReferenceSize(cg::Size s) {
    footerSize_ = s;
    invalidateLayout();
}

void CollectionViewFlowLayout::prepareLayout() {
    // Cleared first, so a layout without a collection view ends up empty with a zero content size.
    sections_.clear();
    contentSize_ = cg::SizeZero;
    auto cv = collectionView();
    if (!cv) return;
    // The delegate gives per-section values only if it derives from
    // CollectionViewDelegateFlowLayout; otherwise the cast yields null and the fixed properties
    // apply.
    auto flow = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv->collectionDelegate().lock());
    bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
    cg::Size bounds = cv->bounds().size;
    // Kept for shouldInvalidateLayoutForBoundsChange, which compares later bounds with this size.
    preparedFor_ = bounds;
    // Work in (across, along) coordinates: across is the width for vertical scrolling.
    auto across = [&](cg::Size s) { return vertical ? s.width : s.height; };
    auto along = [&](cg::Size s) { return vertical ? s.height : s.width; };
    auto rect = [&](double a, double l, double aLen, double lLen) {
        return vertical ? cg::Rect{a, l, aLen, lLen} : cg::Rect{l, a, lLen, aLen};
    };
    double extent = across(bounds);
    double pos = 0;  // along the scroll direction
    long sectionCount = cv->numberOfSections();
    sections_.resize(static_cast<std::size_t>(sectionCount));
    for (long s = 0; s < sectionCount; ++s) {
        Section& sec = sections_[static_cast<std::size_t>(s)];
        cg::EdgeInsets in = flow ? flow->collectionViewLayoutInsetForSectionAtIndex(*cv, *this, s) : sectionInset_;
        double line =
            flow ? flow->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(*cv, *this, s) : lineSpacing_;
        double inter = flow ? flow->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(*cv, *this, s)
                            : interitemSpacing_;
        cg::Size header = flow ? flow->collectionViewLayoutReferenceSizeForHeaderInSection(*cv, *this, s) : headerSize_;
        cg::Size footer = flow ? flow->collectionViewLayoutReferenceSizeForFooterInSection(*cv, *this, s) : footerSize_;
        double inStart = vertical ? in.top : in.left, inEnd = vertical ? in.bottom : in.right;
        double acrossStart = vertical ? in.left : in.top, acrossEnd = vertical ? in.right : in.bottom;
        // Headers exist only with a positive size along the scroll direction and span the full
        // extent, ignoring the section insets.
        if (along(header) > 0) {
            sec.header = CollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
                CollectionElementKindSectionHeader, {0, s});
            sec.header->setFrame(rect(0, pos, extent, along(header)));
            pos += along(header);
        }
        pos += inStart;
        // Clamped at zero, so insets wider than the bounds still leave room for one item on each
        // line.
        double available = std::max(0.0, extent - acrossStart - acrossEnd);
        long count = cv->numberOfItemsInSection(s);
        std::vector<cg::Size> sizes;
        sizes.reserve(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i)
            sizes.push_back(flow ? flow->collectionViewLayoutSizeForItemAtIndexPath(*cv, *this, {i, s}) : itemSize_);
        long i = 0;
        bool firstLine = true;
        // Example: available 300, width 90 and spacing 10 fit three items (90+10+90+10+90 = 290);
        // a fourth would make 390.
        while (i < count) {
            // Fill one line.
            long start = i;
            // The first item of a line is always taken, even when it is wider than available, so
            // each pass advances i.
            double used = across(sizes[static_cast<std::size_t>(i)]);
            double lineLen = along(sizes[static_cast<std::size_t>(i)]);
            ++i;
            // The 1e-9 slack stops rounding error from pushing an exactly fitting item onto the
            // next line.
            while (i < count && used + inter + across(sizes[static_cast<std::size_t>(i)]) <= available + 1e-9) {
                used += inter + across(sizes[static_cast<std::size_t>(i)]);
                lineLen = std::max(lineLen, along(sizes[static_cast<std::size_t>(i)]));
                ++i;
            }
            // Line spacing goes only between lines, not before the first one.
            if (!firstLine) pos += line;
            firstLine = false;
            long n = i - start;
            bool last = i >= count;
            double gap = inter;
            double a = acrossStart;
            // A lone item on a line that is not the last is centered: with available 300 and used
            // 200 it starts 50 past the inset.
            if (n == 1 && !last) {
                a = acrossStart + (available - used) / 2;
            } else if (!last && n > 1) {
                // Full lines spread the spare space over the gaps: the three items above get a gap
                // of 10 + 10/2 = 15, at 10, 115 and 220, so the last one ends at the far inset.
                // The last line keeps the minimum spacing and stays at the start.
                gap = inter + (available - used) / static_cast<double>(n - 1);
            }
            for (long k = start; k < i; ++k) {
                cg::Size sz = sizes[static_cast<std::size_t>(k)];
                auto attr = CollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath({k, s});
                // Items shorter than their line are centered along it: in a line of 100, an item
                // of 60 is placed 20 in.
                attr->setFrame(rect(a, pos + (lineLen - along(sz)) / 2, across(sz), along(sz)));
                sec.items.push_back(attr);
                a += across(sz) + gap;
            }
            pos += lineLen;
        }
        pos += inEnd;
        if (along(footer) > 0) {
            sec.footer = CollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
                CollectionElementKindSectionFooter, {0, s});
            sec.footer->setFrame(rect(0, pos, extent, along(footer)));
            pos += along(footer);
        }
    }
    // The across size is always the bounds extent; only the along size grows with content.
    contentSize_ = vertical ? cg::Size{extent, pos} : cg::Size{pos, extent};
}

std::vector<ns::Ref<CollectionViewLayoutAttributes>> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const cg::Rect& rect) {
    // Returns, for each section, the header, then the items, then the footer, keeping only those
    // that intersect rect.
    std::vector<ns::Ref<CollectionViewLayoutAttributes>> out;
    bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
    auto start = [&](const cg::Rect& r) { return vertical ? r.minY() : r.minX(); };
    auto end = [&](const cg::Rect& r) { return vertical ? r.maxY() : r.maxX(); };
    for (auto& sec : sections_) {
        if (sec.header && cg::RectIntersectsRect(sec.header->frame(), rect)) out.push_back(sec.header);
        // Lines run along the scroll direction in order: skip to the first that reaches the rect.
        auto first = std::lower_bound(
            sec.items.begin(), sec.items.end(), start(rect),
            [&](const ns::Ref<CollectionViewLayoutAttributes>& a, double v) { return end(a->frame()) < v; });
        // Items of one line can end at different places; step back over the line.
        while (first != sec.items.begin() && end((*(first - 1))->frame()) >= start(rect) - 1e-9) --first;
        // Stops at the first item that starts past the rect, since later lines start further
        // along.
        for (auto it = first; it != sec.items.end() && start((*it)->frame()) <= end(rect); ++it)
            if (cg::RectIntersectsRect((*it)->frame(), rect)) out.push_back(*it);
        if (sec.footer && cg::RectIntersectsRect(sec.footer->frame(), rect)) out.push_back(sec.footer);
    }
    return out;
}

ns::Ref<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& p) {
    // Out-of-range sections or rows give nullptr rather than failing.
    if (p.section < 0 || p.section >= static_cast<long>(sections_.size())) return nullptr;
    auto& items = sections_[static_cast<std::size_t>(p.section)].items;
    if (p.row < 0 || p.row >= static_cast<long>(items.size())) return nullptr;
    return items[static_cast<std::size_t>(p.row)];
}

ns::Ref<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const IndexPath& p) {
    if (p.section < 0 || p.section >= static_cast<long>(sections_.size())) return nullptr;
    auto& sec = sections_[static_cast<std::size_t>(p.section)];
    if (kind == CollectionElementKindSectionHeader) return sec.header;
    // Other kinds, and sections without a header or footer, give nullptr.
    if (kind == CollectionElementKindSectionFooter) return sec.footer;
    return nullptr;
}

bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const cg::Rect& newBounds) {
    bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
    // Only a change across the scroll direction can alter line breaking; for vertical scrolling, a
    // width change from 320 to 375 invalidates, while scrolling or a height change does not.
    return vertical ? newBounds.size.width != preparedFor_.width : newBounds.size.height != preparedFor_.height;
}

}  // namespace ui
