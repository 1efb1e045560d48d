// The media stand-in against the bare work underneath it:
// - playing a two-hour on-demand stream (6-second segments) on the virtual clock, against fetching
//   the same playlists and segments with bare URLConnection transfers: CPU time per played minute
//   and peak heap in use (following the timeline and reading the ID3 tags must cost little next
//   to fetching the bytes; target within 1.5x);
// - demultiplexing 100 MB of transport stream (and reading its ID3 tags), against a plain
//   memchr scan for the sync bytes of the same buffer.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "devserver/DevServer.h"
#include "devserver/streams/HlsStreams.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "media/HLSPlaylist.h"
#include "media/ID3.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/TransportStream.h"
#include "net/URLConnection.h"

namespace {

// With 6-second segments, as the query asks, the stream has 7200 / 6 = 1200 segments.
constexpr double kStreamSeconds = 7200;
const std::string kStreamQuery = "?duration=7200&seg=6";

// Process CPU time counts every thread of the process, including the run loop's workers and the
// server, not wall time.
double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Heap in use now; a sampler thread keeps the largest value seen while a run goes on.
std::size_t heapInUse() { return mallinfo2().uordblks; }
// Samples the heap every 2 ms from its own thread and keeps only the largest value; peakKiB stops
// and joins that thread, so it must be called exactly once before the object is destroyed, since
// destroying a joinable std::thread terminates the program.
class HeapPeak {
  public:
    HeapPeak() : base_(heapInUse()), peak_(base_) {
        thread_ = std::thread([this] {
            while (!stop_) {
                note();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void note() {
        std::size_t now = heapInUse();
        std::size_t seen = peak_.load();
        // compare_exchange_weak reloads seen when it fails, so the loop ends once the stored peak
        // is at least now or now has been stored; the peak only ever grows.
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
    }
    double peakKiB() {
        stop_ = true;
        thread_.join();
        note();
        // Reported above the heap in use at construction: base 10 MiB and peak 14 MiB give 4096
        // KiB; a heap that never rose above base gives 0.
        return double(peak_.load() > base_ ? peak_.load() - base_ : 0) / 1024.0;
    }

  private:
    std::size_t base_;
    std::atomic<std::size_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

devserver::DevServer& server() {
    // Created and started on first use, then never destroyed; both stream benchmarks share this
    // one server.
    static devserver::DevServer* s = [] {
        auto* server = new devserver::DevServer();
        server->start();
        return server;
    }();
    return *s;
}

void setUpRuntime() {
    ns::Clock::useVirtual();
    ns::RunLoop::main().resetForTesting();
}

void BM_PlayTwoHourStream(benchmark::State& state) {
    setUpRuntime();
    auto& s = server();
    for (auto _ : state) {
        HeapPeak heap;
        double cpu = cpuSeconds();
        auto item = av::PlayerItem::playerItemWithURL(
            *ns::URL::URLWithString(s.url("/streams/vod/bench/master.m3u8" + kStreamQuery)));
        auto player = av::Player::playerWithPlayerItem(item);
        long metadata = 0;
        player->addObserver("currentItem.timedMetadata", 0,
                            [&](const std::string&, const ns::Dictionary&) { ++metadata; });
        // Drains ready tasks, runs the loop until the item has stopped loading (with 30 as the
        // limit), then drains again to deliver what the load completed.
        auto waitNetwork = [&] {
            ns::RunLoop::main().runUntilIdle();
            ns::RunLoop::main().runUntil([&] { return !item->isLoading(); }, 30);
            ns::RunLoop::main().runUntilIdle();
        };
        waitNetwork();
        player->play();
        // Each step moves the virtual clock on by one segment's 6 seconds and lets the network
        // catch up, until the player's rate falls to 0.
        while (player->rate() > 0) {
            ns::RunLoop::main().advance(6);
            waitNetwork();
        }
        // Divided by the minutes actually played: 3600 ms of CPU over 120 played minutes gives 30
        // ms per minute.
        state.counters["cpu_ms_per_played_min"] = (cpuSeconds() - cpu) * 1000 / (item->currentTime().seconds() / 60);
        state.counters["peak_heap_KiB"] = heap.peakKiB();
        state.counters["tags"] = double(metadata);
        // Detaching the item ends this iteration's playback, so the next iteration starts from a
        // fresh item.
        player->replaceCurrentItemWithPlayerItem(nullptr);
    }
}

// The same transfers, one after the other, with bare connections and nothing else.
struct Collect : ns::URLConnectionDelegate {
    std::string body;
    bool done = false;
    // Chunks are appended in arrival order, so body holds the whole response once done is set.
    void connectionDidReceiveData(const ns::Ref<ns::URLConnection>&, const ns::Data& d) override {
        body.append(d.view());
    }
    void connectionDidFinishLoading(const ns::Ref<ns::URLConnection>&) override { done = true; }
    // Failure also sets done, so fetch returns whatever was received rather than waiting out its
    // limit.
    void connectionDidFailWithError(const ns::Ref<ns::URLConnection>&, const ns::Error&) override { done = true; }
};

std::string fetch(const ns::URL& url) {
    auto c = std::make_shared<Collect>();
    ns::URLConnection::connectionWithRequest(ns::URLRequest(url), c);
    // Waits on the main run loop, with 30 as the limit, for the delegate to report an end.
    ns::RunLoop::main().runUntil([&] { return c->done; }, 30);
    return std::move(c->body);
}

void BM_BareTransfers(benchmark::State& state) {
    setUpRuntime();
    auto& s = server();
    for (auto _ : state) {
        HeapPeak heap;
        double cpu = cpuSeconds();
        ns::URL master = *ns::URL::URLWithString(s.url("/streams/vod/bench/master.m3u8" + kStreamQuery));
        auto variants = av::HLSPlaylist::parse(fetch(master), master, nullptr);
        // at(0) throws if the master playlist lists no variant; the first variant's media playlist
        // is then fetched and parsed.
        ns::URL mediaURL = variants->variants.at(0).uri;
        auto media = av::HLSPlaylist::parse(fetch(mediaURL), mediaURL, nullptr);
        std::size_t bytes = 0;
        // Segments are fetched one after another, and only their sizes are kept.
        for (const auto& segment : media->segments) bytes += fetch(segment.uri).size();
        benchmark::DoNotOptimize(bytes);
        // Divided by the stream's nominal 120 minutes, since nothing plays here.
        state.counters["cpu_ms_per_played_min"] = (cpuSeconds() - cpu) * 1000 / (kStreamSeconds / 60);
        state.counters["peak_heap_KiB"] = heap.peakKiB();
    }
}

// 100 MB of segments: PAT, PMT, PCR, two ID3 samples and an audio-like PES of filler packets each.
const std::string& hundredMegabytes() {
    // Appends whole segments until at least 100 MiB (104,857,600 bytes), so the buffer ends
    // slightly over; segment i starts at i * 6 s and carries the same text in ID3 samples at 0 and
    // 3 s.
    static const std::string ts = [] {
        std::string out;
        out.reserve(100u << 20);
        for (int i = 0; out.size() < (100u << 20); ++i) {
            std::string text =
                devserver::streams::assetIdForName("bench") + "_a_0000" + std::to_string(1000 + i % 9000);
            out += devserver::streams::transportSegment(i * 6.0, {{0.0, text}, {3.0, text}}, 300);
        }
        return out;
    }();
    return ts;
}

void BM_DemuxTransportStream(benchmark::State& state) {
    const std::string& ts = hundredMegabytes();
    long tags = 0;
    for (auto _ : state) {
        av::TSDemuxer demuxer;
        demuxer.demux(reinterpret_cast<const std::uint8_t*>(ts.data()), ts.size(),
                      [&](const av::TSDemuxer::MetadataSample& s) {
                          tags += long(av::readID3Tags(s.payload.data(), s.payload.size()).size());
                      });
    }
    benchmark::DoNotOptimize(tags);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ts.size()));
}

void BM_MemchrScan(benchmark::State& state) {
    const std::string& ts = hundredMegabytes();
    long syncs = 0;
    for (auto _ : state) {
        const char* p = ts.data();
        const char* end = p + ts.size();
        // Counts every 0x47 byte in the buffer, including any inside payloads, not only packet
        // starts.
        while ((p = static_cast<const char*>(std::memchr(p, 0x47, std::size_t(end - p))))) {
            ++syncs;
            ++p;
        }
    }
    benchmark::DoNotOptimize(syncs);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ts.size()));
}

// Fixed counts keep the long stream runs to three passes each, and the 100 MB runs to five.
BENCHMARK(BM_PlayTwoHourStream)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareTransfers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DemuxTransportStream)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond)->Iterations(5);

using bench::RatioReporter;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reporter keys counters as "<function>.<counter>"; operator[] gives 0 for a missing one,
    // and the > 0 tests below then skip that line.
    auto& v = reporter.values;
    double playCpu = v["BM_PlayTwoHourStream.cpu_ms_per_played_min"],
           bareCpu = v["BM_BareTransfers.cpu_ms_per_played_min"];
    double playHeap = v["BM_PlayTwoHourStream.peak_heap_KiB"], bareHeap = v["BM_BareTransfers.peak_heap_KiB"];
    if (bareCpu > 0)
        std::printf(
            "two-hour stream: %.2f ms CPU per played minute vs %.2f ms for bare transfers: %.2fx (target <= 1.5x)\n",
            playCpu, bareCpu, playCpu / bareCpu);
    if (bareHeap > 0)
        std::printf("two-hour stream: peak heap %.0f KiB vs %.0f KiB for bare transfers: %.2fx\n", playHeap, bareHeap,
                    playHeap / bareHeap);
    // bytes_per_second is the counter SetBytesProcessed produces, and the reporter stores 0 when
    // it is absent; a result above 1 means demultiplexing ran faster than the scan.
    double demux = v["BM_DemuxTransportStream.bytes_per_second"], scan = v["BM_MemchrScan.bytes_per_second"];
    if (scan > 0)
        std::printf("100 MB of TS: demultiplexing %.0f MB/s vs memchr scan %.0f MB/s: %.2fx the scan's speed\n",
                    demux / 1e6, scan / 1e6, demux / scan);
    return 0;
}
