#pragma once

#include <string>

#include "uikit/CollectionViewLayoutAttributes.h"
#include "uikit/View.h"

namespace ui {

// A view of a collection view that is reused by identifier: cells and supplementary views.
class CollectionReusableView : public View {
  public:
    template <class T>
    static ns::Ref<T> make(const std::string& reuseIdentifier, const cg::Rect& frame = cg::RectZero) {
        auto v = ns::make<T>();
        v->reuseIdentifier_ = reuseIdentifier;
        v->initWithFrame(frame);
        return v;
    }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
    virtual void prepareForReuse() {}
    // Takes the attributes' geometry and looks (subclasses extend it, calling the base).
    virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes);
    const ns::Ref<CollectionViewLayoutAttributes>& appliedAttributes() const { return applied_; }

  private:
    std::string reuseIdentifier_;
    ns::Ref<CollectionViewLayoutAttributes> applied_;
};

}  // namespace ui
