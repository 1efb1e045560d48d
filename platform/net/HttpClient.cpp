/*
 * Runs single HTTP requests for the application and hands a decoded answer to a chosen queue. GET,
 * POST and fireAndForget build a URLRequest and pass it to send, which attaches a fresh Operation
 * as the connection's delegate and starts it. The Operation accumulates the body, turns statuses
 * of 400 or more into errors, decodes the body by the requested Decoding, and posts success or
 * failure to the queue; a connection cancelled before that block runs gets neither. The image
 * decoder is process-wide state guarded by a mutex.
 */
#include "net/HttpClient.h"

#include <cstdio>
#include <mutex>

#include "foundation/JSON.h"
#include "foundation/Log.h"

namespace http {

namespace {

// Never destroyed: transfers still running on worker threads at exit use them.
std::mutex& gDecoderMutex = *new std::mutex;
// Empty until setImageDecoder installs one; decode then uses the signature check instead.
Client::ImageDecoder& gImageDecoder = *new Client::ImageDecoder;

// rfind(prefix, 0) == 0 is a starts-with test; the prefixes are the PNG, JPEG and GIF87a/GIF89a
// signatures.
bool looksLikeImage(const ns::Data& data) {
    auto v = data.view();
    return v.rfind("\x89PNG\r\n\x1a\n", 0) == 0 || v.rfind("\xff\xd8\xff", 0) == 0 || v.rfind("GIF87a", 0) == 0 ||
           v.rfind("GIF89a", 0) == 0;
}

// The status code is recorded only for HTTP responses; the raw body is always attached, even when
// empty.
ns::Error clientError(long long code, const std::string& description, const Response& r, const ns::URL& url,
                      std::shared_ptr<const ns::Error> underlying = nullptr) {
    ns::Dictionary info;
    info.set(ns::kLocalizedDescriptionKey, description);
    info.set(ns::kURLErrorFailingURLStringErrorKey, url.absoluteString());
    if (r.response.isHTTP()) info.set(kStatusCodeErrorKey, r.response.statusCode());
    info.set(kResponseBodyErrorKey, r.data);
    ns::Error e(kErrorDomain, code, std::move(info));
    e.underlying = std::move(underlying);
    return e;
}

// Decodes the body; nullopt with `error` set when it cannot be.
std::optional<ns::Value> decode(Decoding decoding, const Response& r, const ns::URL& url, ns::Error& error) {
    switch (decoding) {
        case Decoding::Binary:
            return ns::Value(r.data);
        case Decoding::Plain:
            return ns::Value(r.data.toString());
        case Decoding::JSON: {
            // No content (204, or an empty 200) is no object rather than a broken one.
            if (r.data.view().find_first_not_of(" \t\r\n") == std::string_view::npos) return ns::Value();
            ns::Error parseError;
            // The parse error becomes the underlying error of the client error.
            if (auto value = ns::JSON::parse(r.data.view(), &parseError)) return value;
            error = clientError(ns::urlerror::CannotDecodeContentData, "The server's answer is not valid JSON.", r, url,
                                std::make_shared<const ns::Error>(parseError));
            return std::nullopt;
        }
        case Decoding::Image: {
            // Copies the decoder under the lock so decoding runs without holding it and a
            // concurrent setImageDecoder cannot change it mid-call.
            Client::ImageDecoder decoder;
            {
                std::lock_guard lock(gDecoderMutex);
                decoder = gImageDecoder;
            }
            std::string type = r.response.MIMEType().value_or("");
            // With a decoder installed its answer alone decides, nil meaning failure; without one
            // only the signature is checked.
            if (decoder) {
                ns::Value image = decoder(r.data, type);
                if (!image.isNil()) return image;
            } else if (looksLikeImage(r.data)) {
                return ns::Value(r.data);
            }
            // A "text/html" reply gives "The server's answer is not an image (text/html).";
            // without a MIME type the parenthesis is left out.
            error = clientError(ns::urlerror::CannotDecodeContentData,
                                "The server's answer is not an image" + (type.empty() ? "" : " (" + type + ")") + ".",
                                r, url);
            return std::nullopt;
        }
    }
    // Reached only by a Decoding outside the listed values.
    return std::nullopt;
}

// Collects one transfer on its worker thread, then decodes and hands the outcome to the queue.
struct Operation : ns::URLConnectionDelegate {
    Decoding decoding;
    Success success;
    Failure failure;
    ns::dispatch::QueueRef queue;
    ns::URL url;
    Response response;

    // Each new response discards body bytes collected so far, so only the last response's body is
    // kept.
    void connectionDidReceiveResponse(const ns::Ref<ns::URLConnection>&, const ns::URLResponse& r) override {
        response.response = r;
        response.data = ns::Data();
    }
    void connectionDidReceiveData(const ns::Ref<ns::URLConnection>&, const ns::Data& d) override {
        response.data.append(d.data(), d.length());
    }
    void connectionDidFinishLoading(const ns::Ref<ns::URLConnection>& c) override {
        // A status of 0 passes this check and goes on to decoding.
        int status = response.response.statusCode();
        if (status >= 400) {
            std::string description = "The server answered with status " + std::to_string(status) + " (" +
                                      ns::URLResponse::localizedStringForStatusCode(status) + ").";
            fail(c, clientError(ns::urlerror::BadServerResponse, description, response, url));
            return;
        }
        ns::Error error;
        auto value = decode(decoding, response, url, error);
        if (!value) {
            fail(c, error);
            return;
        }
        // The decoded value is stored beside the raw data, so success sees both.
        response.object = std::move(*value);
        // success and the response are moved into the block; cancellation is checked when the
        // block runs on the queue, not when it is queued.
        queue->async([c, s = std::move(success), r = std::move(response)] {
            if (!c->isCancelled()) s(r);
        });
    }
    void connectionDidFailWithError(const ns::Ref<ns::URLConnection>& c, const ns::Error& e) override { fail(c, e); }

    void fail(const ns::Ref<ns::URLConnection>& c, ns::Error e) {
        // Moves failure and the partial response, so the callback sees whatever arrived before the
        // error.
        queue->async([c, f = std::move(failure), e = std::move(e), r = std::move(response)] {
            if (!c->isCancelled()) f(e, r);
        });
    }
};

}  // namespace

ns::Ref<Client> Client::sharedClient() {
    static ns::Ref<Client> shared = create();
    return shared;
}

ns::Ref<ns::URLConnection> Client::send(const ns::URLRequest& request, Decoding decoding, Success success,
                                        Failure failure, ns::dispatch::QueueRef queue) {
    auto op = std::make_shared<Operation>();
    op->decoding = decoding;
    // Null callbacks become no-ops, so Operation calls them without checks.
    op->success = success ? std::move(success) : [](const Response&) {};
    op->failure = failure ? std::move(failure) : [](const ns::Error&, const Response&) {};
    // A null queue means the main queue.
    op->queue = queue ? std::move(queue) : ns::dispatch::main();
    op->url = request.url();
    auto connection = ns::URLConnection::create(request, op, false);
    // The delegate queue is set before start, so no delegate callback precedes it.
    connection->setDelegateQueue(nullptr);
    connection->start();
    return connection;
}

ns::Ref<ns::URLConnection> Client::GET(const ns::URL& url, Decoding decoding, Success success, Failure failure,
                                       const Options& options) {
    // GET follows the protocol's cache rules; POST below ignores local cached data.
    ns::URLRequest request(url, ns::URLRequestCachePolicy::UseProtocolCachePolicy, options.timeoutInterval);
    request.setAllHTTPHeaderFields(options.headers);
    return send(request, decoding, std::move(success), std::move(failure), options.queue);
}

ns::Ref<ns::URLConnection> Client::POST(const ns::URL& url,
                                        const std::vector<std::pair<std::string, std::string>>& form, Decoding decoding,
                                        Success success, Failure failure, const Options& options) {
    ns::URLRequest request(url, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, options.timeoutInterval);
    request.setHTTPMethod("POST");
    request.setAllHTTPHeaderFields(options.headers);
    // A caller's Content-Type, in any letter case, is kept; otherwise the form type is set.
    if (!request.allHTTPHeaderFields().contains("Content-Type"))
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setHTTPBody(ns::Data::fromString(formEncode(form)));
    return send(request, decoding, std::move(success), std::move(failure), options.queue);
}

void Client::fireAndForget(const ns::URL& url, const ns::HTTPHeaders& headers) {
    ns::URLRequest request(url);
    request.setAllHTTPHeaderFields(headers);
    // Binary decoding accepts any body, so only the status or a transport error is logged.
    sharedClient()->send(
        request, Decoding::Binary,
        [](const Response& r) {
            ns::log("http::Client: GET %@ -> %d", r.response.url().absoluteString(), r.response.statusCode());
        },
        [url](const ns::Error& e, const Response&) {
            ns::log("http::Client: GET %@ failed: %@", url.absoluteString(), e.localizedDescription());
        },
        ns::dispatch::global());
}

void Client::setImageDecoder(ImageDecoder decoder) {
    std::lock_guard lock(gDecoderMutex);
    gImageDecoder = std::move(decoder);
}

std::string Client::formEncode(const std::vector<std::pair<std::string, std::string>>& form) {
    auto escape = [](const std::string& s) {
        std::string out;
        for (unsigned char c : s) {
            // Letters, digits and - . _ ~ pass through; every other byte, space included, becomes
            // %XX in upper-case hex.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~') {
                out += char(c);
            } else {
                // Room for "%XX" and the terminating NUL.
                char buf[4];
                // UTF-8 is escaped byte by byte: "é" gives "%C3%A9", a space "%20".
                std::snprintf(buf, sizeof buf, "%%%02X", c);
                out += buf;
            }
        }
        return out;
    };
    std::string body;
    for (const auto& [k, v] : form) {
        // Pairs are joined with "&"; an empty form gives an empty body.
        if (!body.empty()) body += '&';
        body += escape(k) + "=" + escape(v);
    }
    return body;
}

}  // namespace http
