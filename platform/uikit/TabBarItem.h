#pragma once

#include <optional>
#include <string>

#include "foundation/Object.h"
#include "uikit/Image.h"

namespace ui {

// What a tab bar shows for a controller: title, images, tag and badge.
class TabBarItem : public ns::Object {
  public:
    static ns::Ref<TabBarItem> create(const std::string& title = {}, ns::Ref<Image> image = nullptr, int tag = 0) {
        auto item = ns::make<TabBarItem>();
        item->title = title;
        item->image = std::move(image);
        item->tag = tag;
        return item;
    }

    std::string title;
    ns::Ref<Image> image;
    ns::Ref<Image> selectedImage;
    int tag = 0;
    std::optional<std::string> badgeValue;
    bool enabled = true;
};

}  // namespace ui
