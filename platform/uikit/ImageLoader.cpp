/*
 * Loads images by URL through three tiers: an in-memory list ordered by recent use, a disk cache
 * file named by the URL's MD5 under the caches directory, and an HTTP GET. Each request gets a
 * token in pending_, and a callback runs only while its token is still there, so cancelling
 * silences a request. Memory and disk hits are posted to the main run loop, so they never complete
 * during the call. byView_ ties each view or button to its latest token, so starting a new load
 * for it cancels the old one.
 */
#include "uikit/ImageLoader.h"

#include "foundation/Crypto.h"
#include "foundation/FileManager.h"
#include "foundation/RunLoop.h"
#include "net/HttpClient.h"

namespace img {

namespace {
ns::Ref<ImageLoader>& loaderRef() {
    // A single shared loader. resetForTesting replaces it, but callers that hold the old one keep
    // it.
    static ns::Ref<ImageLoader> loader = ns::make<ImageLoader>();
    return loader;
}
}  // namespace

ns::Ref<ImageLoader> ImageLoader::sharedLoader() { return loaderRef(); }

void ImageLoader::resetForTesting() { loaderRef() = ns::make<ImageLoader>(); }

std::string ImageLoader::diskCachePath(const ns::URL& url) const {
    // The path is <caches>/ImageLoader/<md5 hex of the absolute URL>.
    return ns::FileManager::appendingPathComponent(
        ns::FileManager::appendingPathComponent(ns::FileManager::cachesDirectory(), "ImageLoader"),
        ns::md5Hex(url.absoluteString()));
}

void ImageLoader::setMemoryCapacity(std::size_t images) {
    memoryCapacity_ = images;
    while (memory_.size() > memoryCapacity_) memory_.pop_back();
}

void ImageLoader::clearMemoryCache() { memory_.clear(); }

void ImageLoader::clearDiskCache() {
    ns::FileManager::defaultManager().removeItem(
        ns::FileManager::appendingPathComponent(ns::FileManager::cachesDirectory(), "ImageLoader"));
}

ns::Ref<ui::Image> ImageLoader::fromMemory(const std::string& key) {
    // A linear search. A hit is spliced to the front, which keeps the back as the least recently
    // used.
    for (auto it = memory_.begin(); it != memory_.end(); ++it)
        if (it->first == key) {
            memory_.splice(memory_.begin(), memory_, it);
            return memory_.front().second;
        }
    return nullptr;
}

void ImageLoader::remember(const std::string& key, const ns::Ref<ui::Image>& image) {
    // A capacity of 0 turns memory caching off. Existing keys are not checked, and fromMemory
    // returns the frontmost match.
    if (memoryCapacity_ == 0) return;
    memory_.emplace_front(key, image);
    while (memory_.size() > memoryCapacity_) memory_.pop_back();
}

std::uint64_t ImageLoader::loadImage(const ns::URL& url, Success success, Failure failure) {
    std::uint64_t token = next_++;
    std::string key = url.absoluteString();
    if (auto image = fromMemory(key)) {
        // Cached answers still come on a later turn, as network ones do.
        pending_[token] = {};
        auto self = ns::self(this);
        // Holds the loader strongly until the posted block runs. Memory hits report cached = true.
        ns::RunLoop::main().post([self, token, image, success] {
            if (!self->pending_.erase(token)) return;
            if (success) success(image, true);
        });
        return token;
    }
    auto& files = ns::FileManager::defaultManager();
    std::string path = diskCachePath(url);
    if (files.fileExists(path))
        if (auto data = files.contentsAtPath(path))
            if (auto image = ui::Image::imageWithData(*data)) {
                remember(key, image);
                // After a disk hit the recursion finds the image in memory, so disk hits are also
                // posted and reported as cached. If the disk file fails to decode, the request
                // falls through to the network, and a good response overwrites that file.
                return loadImage(url, std::move(success), std::move(failure));
            }
    ++networkLoads_;
    // Network callbacks hold the loader weakly; a loader released or replaced by resetForTesting
    // drops them.
    ns::Weak<ImageLoader> weak = ns::self(this);
    auto connection = http::Client::sharedClient()->GET(
        url, http::Decoding::Binary,
        [weak, token, key, path, success, failure](const http::Response& r) {
            auto self = weak.lock();
            // erase returns 0 when the token was cancelled, so nothing is called back.
            if (!self || !self->pending_.erase(token)) return;
            auto image = ui::Image::imageWithData(r.data);
            // An undecodable response is neither cached nor written to disk.
            if (!image) {
                if (failure)
                    failure(ns::Error::withDescription(ns::kURLErrorDomain, ns::urlerror::CannotDecodeContentData,
                                                       "The image could not be decoded."));
                return;
            }
            self->remember(key, image);
            auto& files = ns::FileManager::defaultManager();
            // The directory is created before the atomic write; neither result is checked.
            files.createDirectory(ns::FileManager::deletingLastPathComponent(path));
            files.writeAtomically(path, r.data);
            if (success) success(image, false);
        },
        [weak, token, failure](const ns::Error& error, const http::Response&) {
            auto self = weak.lock();
            if (!self || !self->pending_.erase(token)) return;
            if (failure) failure(error);
        });
    pending_[token] = {connection};
    return token;
}

void ImageLoader::cancel(std::uint64_t token) {
    // An unknown or finished token is ignored. Erasing it makes any later callback drop out.
    auto it = pending_.find(token);
    if (it == pending_.end()) return;
    if (it->second.connection) it->second.connection->cancel();
    pending_.erase(it);
}

// Replaces any earlier token for the view; the pointer is used only as a key.
void ImageLoader::bind(const ui::View* view, std::uint64_t token) { byView_[view] = token; }

void ImageLoader::cancelImageLoadForView(const ui::View* view) {
    auto it = byView_.find(view);
    if (it == byView_.end()) return;
    cancel(it->second);
    byView_.erase(it);
}

void ImageLoader::setImageWithURL(const ns::Ref<ui::ImageView>& view, const ns::URL& url,
                                  ns::Ref<ui::Image> placeholder, Success success, Failure failure) {
    if (!view) return;
    // Cancelling first prevents an older, slower load from overwriting the new image.
    cancelImageLoadForView(view.get());
    view->setImage(placeholder);
    ns::Weak<ui::ImageView> weakView = view;
    ns::Weak<ImageLoader> weak = ns::self(this);
    const ui::View* key = view.get();
    auto token = loadImage(
        url,
        [weakView, weak, key, success](const ns::Ref<ui::Image>& image, bool cached) {
            // The binding is cleared even when the view is gone, and the image is set only if the
            // view still exists. On failure the placeholder stays.
            if (auto self = weak.lock()) self->byView_.erase(key);
            auto v = weakView.lock();
            if (!v) return;
            v->setImage(image);
            if (success) success(image, cached);
        },
        [weakView, weak, key, failure](const ns::Error& error) {
            if (auto self = weak.lock()) self->byView_.erase(key);
            if (!weakView.lock()) return;
            if (failure) failure(error);
        });
    bind(key, token);
}

void ImageLoader::setButtonImageWithURL(const ns::Ref<ui::Button>& button, const ns::URL& url, unsigned state,
                                        ns::Ref<ui::Image> placeholder, Success success, Failure failure) {
    if (!button) return;
    cancelImageLoadForView(button.get());
    // Mirrors setImageWithURL, but the placeholder and the result are set for the given control
    // state only.
    button->setImage(placeholder, state);
    ns::Weak<ui::Button> weakButton = button;
    ns::Weak<ImageLoader> weak = ns::self(this);
    const ui::View* key = button.get();
    auto token = loadImage(
        url,
        [weakButton, weak, key, state, success](const ns::Ref<ui::Image>& image, bool cached) {
            if (auto self = weak.lock()) self->byView_.erase(key);
            auto b = weakButton.lock();
            if (!b) return;
            b->setImage(image, state);
            if (success) success(image, cached);
        },
        [weakButton, weak, key, failure](const ns::Error& error) {
            if (auto self = weak.lock()) self->byView_.erase(key);
            if (!weakButton.lock()) return;
            if (failure) failure(error);
        });
    bind(key, token);
}

}  // namespace img
