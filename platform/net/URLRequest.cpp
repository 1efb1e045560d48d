/*
 * Stores the HTTP method upper-cased in ASCII, falling back to GET when empty.
 */
#include "net/URLRequest.h"

namespace ns {

void URLRequest::setHTTPMethod(std::string_view method) {
    method_.assign(method);
    for (auto& c : method_)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (method_.empty()) method_ = "GET";
}

}  // namespace ns
