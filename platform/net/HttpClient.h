#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Dispatch.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Value.h"
#include "net/HTTPHeaders.h"
#include "net/URL.h"
#include "net/URLConnection.h"
#include "net/URLResponse.h"

namespace http {

// How a reply body is decoded into Response::object.
enum class Decoding {
    JSON,    // ns::JSON -> ns::Value; an unparsable body fails
    Image,   // the image decoder (setImageDecoder) -> its value; by default the bytes as ns::Data
             // once the body is recognised as PNG, JPEG or GIF (by content type or signature)
    Plain,   // the body as UTF-8 text (ns::Value string)
    Binary,  // the bytes as ns::Data
};

// Errors the client raises itself (transport failures keep the connection's NSURLErrorDomain error).
inline constexpr const char* kErrorDomain = "HTTPClientErrorDomain";
// Status of 400 or more: code ns::urlerror::BadServerResponse. Undecodable body:
// ns::urlerror::CannotDecodeContentData. Both carry the keys below, the failing URL and a description.
inline constexpr const char* kStatusCodeErrorKey = "HTTPStatusCode";
inline constexpr const char* kResponseBodyErrorKey = "HTTPResponseBody";

struct Response {
    ns::URLResponse response;  // status and headers (status 0 when no response arrived)
    ns::Data data;             // the raw body
    ns::Value object;          // the decoded body
};

using Success = std::function<void(const Response& response)>;
// `response` holds whatever arrived before the failure (empty for a transport failure).
using Failure = std::function<void(const ns::Error& error, const Response& response)>;

struct Options {
    ns::HTTPHeaders headers;
    // Where success or failure runs; main when null.
    ns::dispatch::QueueRef queue;
    double timeoutInterval = ns::URLRequest::kDefaultTimeoutInterval;
};

// The application's HTTP client: one request, decoded, with exactly one of success or failure
// called on the queue the caller names.
class Client : public ns::Object {
  public:
    static ns::Ref<Client> sharedClient();
    static ns::Ref<Client> create() { return ns::make<Client>(); }

    // The returned connection can be cancelled (then neither callback runs).
    ns::Ref<ns::URLConnection> GET(const ns::URL& url, Decoding decoding, Success success, Failure failure,
                                   const Options& options = {});
    // An application/x-www-form-urlencoded POST of `form` (fields in order, escaped).
    ns::Ref<ns::URLConnection> POST(const ns::URL& url, const std::vector<std::pair<std::string, std::string>>& form,
                                    Decoding decoding, Success success, Failure failure, const Options& options = {});
    // Any prepared request.
    ns::Ref<ns::URLConnection> send(const ns::URLRequest& request, Decoding decoding, Success success, Failure failure,
                                    ns::dispatch::QueueRef queue = nullptr);

    // A one-shot asynchronous GET whose answer is only logged (beacons, trackers).
    static void fireAndForget(const ns::URL& url, const ns::HTTPHeaders& headers = {});

    // Turns image bytes into the value handed to success (the UI layer installs one that makes an
    // image); nil from the decoder means undecodable. Null restores the default.
    using ImageDecoder = std::function<ns::Value(const ns::Data& data, const std::string& contentType)>;
    static void setImageDecoder(ImageDecoder decoder);

    // The form encoding POST uses ("a=1&b=x%20y").
    static std::string formEncode(const std::vector<std::pair<std::string, std::string>>& form);
};

}  // namespace http
