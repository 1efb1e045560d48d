// URL loading through ns::URLConnection against a bare, reused libcurl handle, and the development
// back end's throughput. Prints the ratios the targets are stated in.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include <curl/curl.h>
#include <httplib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "devserver/DevServer.h"
#include "foundation/RunLoop.h"
#include "net/URLConnection.h"

namespace {

// Each sequential benchmark makes 1000 GETs per iteration; the throughput test splits 10,000
// requests over 8 threads, 1250 each.
constexpr int kSequentialGets = 1000;
constexpr int kServerRequests = 10000;
constexpr int kServerThreads = 8;

devserver::DevServer& server() {
    // The fixture answers GET /bench/10k with 10,240 'x' bytes; the server is created once, never
    // destroyed, and main starts it before any benchmark is timed.
    static devserver::DevServer* s = [] {
        auto* d = new devserver::DevServer();
        d->setFixture("GET", "/bench/10k", std::string(10 * 1024, 'x'), "application/octet-stream");
        d->start();
        return d;
    }();
    return *s;
}

std::string target() { return server().url("/bench/10k"); }

// libcurl's write callback: adds each chunk's size to the size_t behind user; returning size *
// count tells curl the whole chunk was taken, and a smaller value would abort the transfer.
size_t sink(char*, size_t size, size_t count, void* user) {
    *static_cast<size_t*>(user) += size * count;
    return size * count;
}

void configure(CURL* easy, const std::string& url, size_t* received) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, sink);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, received);
    // NOSIGNAL keeps libcurl from using signals, which matters with the server's threads in the
    // same process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // With this set libcurl asks for compressed replies and decodes them, so received counts
    // decoded body bytes.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
}

// The bare work: one easy handle reused for every GET (it keeps its connection alive).
void BM_BareCurlReusedHandle(benchmark::State& state) {
    // Called only here; this benchmark is registered first and so runs before the
    // handle-per-transfer benchmark, which does not call it.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = target();
    size_t received = 0;
    CURL* easy = curl_easy_init();
    configure(easy, url, &received);
    for (auto _ : state) {
        for (int i = 0; i < kSequentialGets; ++i)
            if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
    }
    curl_easy_cleanup(easy);
    benchmark::DoNotOptimize(received);
    state.SetItemsProcessed(state.iterations() * kSequentialGets);
}

// What a handle per transfer costs by itself (no threads, no delegate).
void BM_BareCurlHandlePerTransfer(benchmark::State& state) {
    const std::string url = target();
    size_t received = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSequentialGets; ++i) {
            CURL* easy = curl_easy_init();
            configure(easy, url, &received);
            // Creating, configuring and cleaning up a handle for each GET gives up the connection
            // reuse the benchmark above keeps.
            if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
            curl_easy_cleanup(easy);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSequentialGets);
}

// done is set on both finish and failure, failed only on failure, so a waiter can stop on either
// and still tell them apart.
struct Counter : ns::URLConnectionDelegate {
    size_t bytes = 0;
    bool done = false;
    bool failed = false;
    void connectionDidReceiveData(const ns::Ref<ns::URLConnection>&, const ns::Data& d) override {
        bytes += d.length();
    }
    void connectionDidFinishLoading(const ns::Ref<ns::URLConnection>&) override { done = true; }
    void connectionDidFailWithError(const ns::Ref<ns::URLConnection>&, const ns::Error&) override {
        done = failed = true;
    }
};

// The client library's way: the transfer on the calling (worker) thread, the delegate called there.
void BM_URLConnectionOnCallingThread(benchmark::State& state) {
    const ns::URLRequest request(*ns::URL::URLWithString(target()));
    for (auto _ : state) {
        for (int i = 0; i < kSequentialGets; ++i) {
            // A fresh Counter for each GET keeps one transfer's failure from marking the next.
            auto counter = std::make_shared<Counter>();
            ns::URLConnection::create(request, counter, false)->runOnCurrentThread();
            if (counter->failed) state.SkipWithError("transfer failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kSequentialGets);
}

// The platform's way: a worker thread per transfer, callbacks delivered on the main run loop.
void BM_URLConnectionDeliveredOnMain(benchmark::State& state) {
    // Binds the main run loop to the thread running this benchmark, since runUntil below drives it
    // here.
    ns::RunLoop::main().bindToCurrentThread();
    const ns::URLRequest request(*ns::URL::URLWithString(target()));
    for (auto _ : state) {
        for (int i = 0; i < kSequentialGets; ++i) {
            auto counter = std::make_shared<Counter>();
            ns::URLConnection::connectionWithRequest(request, counter);
            // Waits on the main run loop, with 30 as the limit, until the delegate reports an end.
            ns::RunLoop::main().runUntil([&] { return counter->done; }, 30);
            if (counter->failed) state.SkipWithError("transfer failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kSequentialGets);
}

// The back end under load: keep-alive clients on 8 threads, 10,000 requests in all.
void BM_DevServerThroughput(benchmark::State& state) {
    // Each benchmark thread runs this function and so gets its own client; 10,000 / 8 = 1250
    // requests per thread.
    httplib::Client client("127.0.0.1", server().port());
    client.set_keep_alive(true);
    const int perThread = kServerRequests / state.threads();
    for (auto _ : state) {
        for (int i = 0; i < perThread; ++i) {
            auto res = client.Get("/bench/10k");
            if (!res || res->status != 200) state.SkipWithError("request failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * perThread);
}

BENCHMARK(BM_BareCurlReusedHandle)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCurlHandlePerTransfer)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_URLConnectionOnCallingThread)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_URLConnectionDeliveredOnMain)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// With 8 threads and one iteration, each thread makes a single pass of 1250 requests; UseRealTime
// makes the reported time wall time.
BENCHMARK(BM_DevServerThroughput)->Threads(kServerThreads)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

using bench::RatioReporter;

}  // namespace

int main(int argc, char** argv) {
    // Creates the main run loop and starts the server before benchmark::Initialize, so neither
    // setup falls in a timed run.
    ns::RunLoop::main();
    server();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& s = reporter.seconds;
    // Compares mean times in seconds, so differing display units cannot skew the ratio; e.g. 1.8 s
    // against 1.2 s prints 1.50x.
    auto ratio = [&](const char* a, const char* b) {
        if (!s.count(a) || !s.count(b) || s[b] <= 0) return;
        std::printf("%-34s %6.2fx  (%.1f ms vs %.1f ms for %d GETs of 10 KB)\n", (std::string(a) + " / " + b).c_str(),
                    s[a] / s[b], s[a] * 1e3, s[b] * 1e3, kSequentialGets);
    };
    std::printf("\nRatios against a bare reused libcurl handle (target: within 1.5x):\n");
    ratio("BM_URLConnectionOnCallingThread", "BM_BareCurlReusedHandle");
    ratio("BM_URLConnectionDeliveredOnMain", "BM_BareCurlReusedHandle");
    std::printf("What a handle per transfer costs by itself:\n");
    ratio("BM_BareCurlHandlePerTransfer", "BM_BareCurlReusedHandle");
    // Keys are cut at the first '/', so the threaded benchmark's suffixed name is found under
    // "BM_DevServerThroughput".
    for (const auto& [name, rate] : reporter.itemsPerSecond)
        if (name.find("DevServer") != std::string::npos)
            std::printf("Back end throughput: %.0f requests/s (%d requests from %d threads, 10 KB each)\n", rate,
                        kServerRequests, kServerThreads);
    benchmark::Shutdown();
    return 0;
}
