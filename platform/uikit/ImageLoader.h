#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>

#include "foundation/Error.h"
#include "foundation/Object.h"
#include "net/URL.h"
#include "net/URLConnection.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"

namespace img {

// Loads images from the network into image views and buttons over the application's HTTP
// client: a placeholder at once, the image (or a failure) later on the main thread, views held
// weakly, a view's earlier load cancelled when it asks for another (cells being reused), and a
// memory cache in front of a disk cache under the caches folder.
class ImageLoader : public ns::Object {
  public:
    using Success = std::function<void(const ns::Ref<ui::Image>& image, bool fromCache)>;
    using Failure = std::function<void(const ns::Error& error)>;

    static ns::Ref<ImageLoader> sharedLoader();
    static void resetForTesting();

    void setImageWithURL(const ns::Ref<ui::ImageView>& view, const ns::URL& url,
                         ns::Ref<ui::Image> placeholder = nullptr, Success success = nullptr,
                         Failure failure = nullptr);
    void setButtonImageWithURL(const ns::Ref<ui::Button>& button, const ns::URL& url, unsigned state,
                               ns::Ref<ui::Image> placeholder = nullptr, Success success = nullptr,
                               Failure failure = nullptr);
    void cancelImageLoadForView(const ui::View* view);
    // The image alone; the returned number cancels it.
    std::uint64_t loadImage(const ns::URL& url, Success success, Failure failure);
    void cancel(std::uint64_t token);

    // Images kept in memory (most recently used first out last).
    std::size_t memoryCapacity() const { return memoryCapacity_; }
    void setMemoryCapacity(std::size_t images);
    std::size_t memoryCount() const { return memory_.size(); }
    void clearMemoryCache();
    void clearDiskCache();
    std::string diskCachePath(const ns::URL& url) const;
    // Requests that went to the network.
    std::size_t networkLoads() const { return networkLoads_; }

  private:
    void bind(const ui::View* view, std::uint64_t token);
    ns::Ref<ui::Image> fromMemory(const std::string& key);
    void remember(const std::string& key, const ns::Ref<ui::Image>& image);

    struct Pending {
        ns::Ref<ns::URLConnection> connection;
    };
    std::map<std::uint64_t, Pending> pending_;
    std::map<const ui::View*, std::uint64_t> byView_;
    std::uint64_t next_ = 1;
    std::list<std::pair<std::string, ns::Ref<ui::Image>>> memory_;
    std::size_t memoryCapacity_ = 200;
    std::size_t networkLoads_ = 0;
};

}  // namespace img
