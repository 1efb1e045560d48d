// Answers every service needs for its tests: echoes, chosen statuses, redirects, sized bodies and
// generated images.
#include <stb_image_write.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"

namespace devserver {

namespace {

// Parses a whole decimal string; an empty string or any trailing character, as in 12a, gives
// fallback.
int toInt(const std::string& s, int fallback) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    return end == s.c_str() || *end ? fallback : int(v);
}

// Mirrors the request back as JSON; ordered_json keeps the keys in insertion order, and the
// replace handler turns invalid UTF-8 in the body into replacement characters instead of throwing.
Response echo(const Request& r) {
    nlohmann::ordered_json j;
    j["method"] = r.method;
    j["path"] = r.path;
    j["query"] = r.query;
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    for (const auto& [k, v] : r.headers) headers[k] = v;
    j["headers"] = headers;
    j["body"] = r.body;
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (const auto& [k, v] : r.fields()) fields[k] = v;
    j["fields"] = fields;
    return Response::json(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// "RRGGBB" or "RRGGBBAA".
bool parseColour(std::string text, unsigned char rgba[4]) {
    // A leading # is optional; without an alpha pair the colour is opaque.
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    if (text.size() != 6 && text.size() != 8) return false;
    rgba[3] = 255;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        std::string byte = text.substr(i, 2);
        long v = std::strtol(byte.c_str(), &end, 16);
        // Any non-hex character in a pair rejects the whole colour.
        if (*end) return false;
        rgba[i / 2] = static_cast<unsigned char>(v);
    }
    return true;
}

// Solid-colour PNG; the colour segment may carry an extension such as .png, cut at the first dot,
// and both sizes must be 1 to 4096.
Response image(const Request& r) {
    int width = toInt(r.params.at("width"), -1);
    int height = toInt(r.params.at("height"), -1);
    std::string colour = r.params.at("color");
    if (auto dot = colour.find('.'); dot != std::string::npos) colour.erase(dot);
    unsigned char rgba[4];
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || !parseColour(colour, rgba))
        return Response::withStatus(400);
    std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::copy(rgba, rgba + 4, pixels.begin() + long(i));
    std::string png;
    // The encoder hands its output in chunks to this callback, which appends them to png; the row
    // stride is width times four bytes.
    stbi_write_png_to_func([](void* context, void* data,
                              int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); },
                           &png, width, height, 4, pixels.data(), width * 4);
    return Response::text(std::move(png), "image/png");
}

}  // namespace

QUORLO_DEVSERVER_ROUTES(Basics) {
    server.route("*", "/echo", echo);
    server.route("*", "/echo/*", echo);
    // Codes outside 100 to 599, or non-numeric ones, give 400; 1xx, 204 and 304 lose their body
    // because HTTP allows none there.
    server.route("*", "/status/:code", [](const Request& r) {
        int code = toInt(r.params.at("code"), 400);
        if (code < 100 || code > 599) return Response::withStatus(400);
        Response res = Response::withStatus(code);
        if (code < 200 || code == 204 || code == 304) res.body.clear();
        return res;
    });
    // Chains n redirects: /redirect/2 goes to 1, then to 0, which answers with text.
    server.route("GET", "/redirect/:n", [](const Request& r) {
        int n = toInt(r.params.at("n"), -1);
        if (n < 0) return Response::withStatus(400);
        if (n == 0) return Response::text("redirected\n");
        Response res = Response::withStatus(302);
        res.headers.set("Location", "/redirect/" + std::to_string(n - 1));
        return res;
    });
    // Up to 64 MiB of letters from a fixed formula, so clients can check content as well as size:
    // bytes 0, 1 and 2 are a, h and o.
    server.route("GET", "/bytes/:n", [](const Request& r) {
        int n = toInt(r.params.at("n"), -1);
        if (n < 0 || n > (64 << 20)) return Response::withStatus(400);
        std::string body(std::size_t(n), '\0');
        for (int i = 0; i < n; ++i) body[std::size_t(i)] = char('a' + (i * 7 + i / 26) % 26);
        return Response::text(std::move(body), "application/octet-stream");
    });
    server.route("GET", "/images/generated/:width/:height/:color", image);
}

}  // namespace devserver
