// The client library's core against the bare work underneath: the XML reader against raw libxml2,
// a response-cache hit against a raw file read, and a facade call against the bare HTTP transfer.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>

#include "devserver/DevServer.h"
#include "foundation/AppHome.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "net/URLConnection.h"
#include "sdk/VPAPIManager.h"
#include "sdk/VPBuiltInConfiguration.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPLocalCache.h"
#include "sdk/VPSDKManager.h"
#include "sdk/VPSimpleXML.h"

namespace {

// A module reply of about 1 MB: tile groups of tiles with attributes, texts and images.
const std::string& moduleReply() {
    // Appends groups of 20 tiles until the text reaches 1 MiB; tile numbers run on across groups,
    // and each group is named after its first tile, so the second group is "g20".
    static const std::string xml = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<module id=\"m1\" type=\"tilegroup\">\n";
        int tile = 0;
        while (s.size() < 1024 * 1024) {
            s += "  <tilegroup id=\"g" + std::to_string(tile) + "\" template=\"A\">\n";
            for (int i = 0; i < 20; ++i, ++tile) {
                std::string id = std::to_string(tile);
                s += "    <tile id=\"t" + id +
                     "\" accesslevel=\"0\" type=\"video\" size=\"large\">\n"
                     "      <title>Episode " +
                     id +
                     " of the season</title>\n"
                     "      <description>A short description of tile " +
                     id +
                     " &amp; its show.</description>\n"
                     "      <images><image type=\"thumb\" width=\"640\" height=\"360\">http://127.0.0.1/img/" +
                     id +
                     ".jpg</image></images>\n"
                     "      <link type=\"video\" target=\"" +
                     id +
                     "\"/>\n"
                     "    </tile>\n";
            }
            s += "  </tilegroup>\n";
        }
        return s + "</module>\n";
    }();
    return xml;
}

// Counts each node as 1 plus the lengths of its id attribute and text, then recurses over its
// children; walkRaw computes the same kind of sum with libxml2.
std::size_t walkOurs(const VPSimpleXML& xml, VPXMLNode node) {
    std::size_t n = 1;
    if (auto id = xml.attrOf(node, "id")) n += id->size();
    if (auto text = xml.textOf(node)) n += text->size();
    for (VPXMLNode child : xml.childrenOf(node)) n += walkOurs(xml, child);
    return n;
}

std::size_t walkRaw(xmlNode* node) {
    std::size_t n = 1;
    if (node->type == XML_ELEMENT_NODE) {
        // xmlGetProp returns an allocated copy, which xmlFree releases once measured.
        if (xmlChar* id = xmlGetProp(node, BAD_CAST "id")) {
            n += std::strlen(reinterpret_cast<char*>(id));
            xmlFree(id);
        }
    }
    if (node->children) {
        // For a text first child this is its text; for an element first child it is all text
        // beneath it.
        if (xmlChar* text = xmlNodeGetContent(node->children)) {
            n += std::strlen(reinterpret_cast<char*>(text));
            xmlFree(text);
        }
    }
    for (xmlNode* child = node->children; child; child = child->next) {
        // libxml2 names text nodes "text", so this skips them in the recursion; it would skip any
        // element named <text> too, and the reply has none.
        if (child->name && std::strcmp(reinterpret_cast<const char*>(child->name), "text") == 0) continue;
        n += walkRaw(child);
    }
    return n;
}

void BM_VPSimpleXMLParseAndWalk(benchmark::State& state) {
    const std::string& reply = moduleReply();
    for (auto _ : state) {
        auto xml = VPSimpleXML::initWithData(reply);
        benchmark::DoNotOptimize(walkOurs(*xml, xml->root()));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(reply.size()));
}

void BM_RawLibxml2ParseAndWalk(benchmark::State& state) {
    const std::string& reply = moduleReply();
    for (auto _ : state) {
        // The encoding is named explicitly instead of being detected from the declaration.
        xmlDoc* doc = xmlReadMemory(reply.data(), int(reply.size()), nullptr, "UTF-8",
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        benchmark::DoNotOptimize(walkRaw(xmlDocGetRootElement(doc)));
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(reply.size()));
}

// Used only as the cache key; main stores the entry under its MD5 hash, so the port in the text
// need not match the server's.
const std::string kCachedURL = "http://127.0.0.1:8640/api/ws/presentation/v1/module/bench";

void BM_VPLocalCacheHit(benchmark::State& state) {
    auto cache = VPLocalCache::getLocalCache();
    for (auto _ : state) {
        auto body = cache->get(kCachedURL);
        benchmark::DoNotOptimize(body);
        // A hit must return the exact 102,400 bytes that main stored; anything else fails the run.
        if (!body || body->length() != 100 * 1024) state.SkipWithError("cache missed");
    }
}

void BM_RawFileRead(benchmark::State& state) {
    // Reads the file at cacheDir plus the MD5 name of the URL, which this benchmark treats as
    // where the cache keeps that entry.
    std::string path = VPLocalCache::getLocalCache()->cacheDir() + "/" + VPMD5Hash(kCachedURL);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // A new 100 KiB buffer is made in each iteration, so allocation counts in the raw read as
        // well.
        std::string bytes(100 * 1024, '\0');
        ssize_t n = ::read(fd, bytes.data(), bytes.size());
        ::close(fd);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(bytes);
    }
}

// Set in main to the server living on main's stack, before any benchmark runs, and used only while
// it lives.
devserver::DevServer* gServer = nullptr;

// The delegate creation asks for; nothing of it is used here.
class BenchDelegate : public VPSDKManagerDelegate {
    void didRequestTokenForMedia(const ns::Ref<VPMedia>&) override {}
    void playerDidReceiverErrorWithMessage(const ns::Ref<av::Player>&, const ns::Error&, const std::string&) override {}
    // The location request is answered at once, with three empty strings.
    void didRequestLocationWithCallback(VPLocationCallback callback) override { callback("", "", ""); }
};

void BM_FacadeGeoCall(benchmark::State& state) {
    auto facade = VPAPIManager::sharedInstance();
    ns::Dictionary params{{"brand", "001"}, {"device", "003_2"}, {"postalCode", "10001"}};
    for (auto _ : state) {
        // Atomic because the callbacks set it and the run loop's predicate reads it.
        std::atomic<bool> done{false};
        facade->getCurrentGeoWithParams(
            params, [&](const ns::Ref<VPGeo>&) { done = true; },
            [&](const ns::Error&, const std::string&) {
                state.SkipWithError("geo call failed");
                done = true;
            });
        // The main run loop is driven until either callback sets done, with 10 as the limit; a
        // failure also ends the wait.
        ns::RunLoop::main().runUntil([&] { return done.load(); }, 10);
    }
}

void BM_BareHTTPTransfer(benchmark::State& state) {
    auto url = ns::URL::URLWithString(gServer->url("/vp2/ws/utils/2015/geo/video/geolocation"));
    ns::URLRequest request(*url);
    request.setHTTPMethod("POST");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    // The form carries the same brand, device and postal code as the facade call's params, sent
    // straight to the server.
    request.setHTTPBody(ns::Data::fromString("brand=001&device=003_2&type=gt&latitude=&longitude=&zipcode=10001"));
    for (auto _ : state) {
        std::atomic<bool> done{false};
        ns::URLConnection::sendAsynchronousRequest(
            request, nullptr, [&](const ns::URLResponse&, const ns::Data& data, const std::optional<ns::Error>&) {
                benchmark::DoNotOptimize(data.length());
                done = true;
            });
        ns::RunLoop::main().runUntil([&] { return done.load(); }, 10);
    }
}

BENCHMARK(BM_VPSimpleXMLParseAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLibxml2ParseAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VPLocalCacheHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawFileRead)->Unit(benchmark::kMicrosecond);
// MinTime(2.0) adds "/min_time:2.000" to the names, the keys main passes to printRatio.
BENCHMARK(BM_FacadeGeoCall)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_BareHTTPTransfer)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

using bench::RatioReporter;

// Finds both full names in times and prints ours / raw; a missing entry or a raw time of 0 prints
// nothing.
void printRatio(const RatioReporter& reporter, const std::string& ours, const std::string& raw, const char* what) {
    auto a = reporter.times.find(ours), b = reporter.times.find(raw);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
    std::cout << "ratio: " << a->second / b->second << " (" << what << ")" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ns::RunLoop::main();  // this thread is the main thread
    // The process id makes the home folder unique to this run, and main removes it at the end.
    auto home = std::filesystem::temp_directory_path() / ("quorlo-bench-sdk-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ns::setApplicationHome(home.string());
    ns::setLogSink([](std::string_view) {});  // console output is not what is measured

    devserver::DevServer server;
    if (!server.start()) return 1;
    gServer = &server;
    // The SDK is pointed at the local server before it is created below.
    VPBuiltInConfiguration::setBaseURL(server.baseURL());
    VPLocalCache::getLocalCache()->waitForBackgroundJob();
    // The cache's background job finishes first; then 102,400 'x' bytes go in under the hash that
    // both cache benchmarks use.
    VPLocalCache::getLocalCache()->store(ns::Data(std::vector<std::uint8_t>(100 * 1024, 'x')), {},
                                         VPMD5Hash(kCachedURL));
    try {
        // Creation throws ns::Exception on failure, and the program then exits with 1 before any
        // benchmark runs.
        VPSDKManager::getSDKManager("003_2", "001", "2.0", 1, std::make_shared<BenchDelegate>());
    } catch (const ns::Exception& e) {
        std::cerr << "creation failed: " << e.reason() << std::endl;
        return 1;
    }
    std::cout << "module reply: " << moduleReply().size() << " bytes; cached reply: 102400 bytes" << std::endl;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "BM_VPSimpleXMLParseAndWalk", "BM_RawLibxml2ParseAndWalk",
               "VPSimpleXML parse and walk / raw libxml2; target 1.3");
    printRatio(reporter, "BM_VPLocalCacheHit", "BM_RawFileRead", "cache hit / raw file read; target 2");
    printRatio(reporter, "BM_FacadeGeoCall/min_time:2.000", "BM_BareHTTPTransfer/min_time:2.000",
               "facade geo call / bare HTTP transfer; reported");

    // The SDK is cleaned up before the server stops, and the server stops before its home folder
    // is removed.
    VPSDKManager::sharedInstance()->cleanUp();
    server.stop();
    std::filesystem::remove_all(home);
    return 0;
}
