// A property list of about 1 MB written and read back with ns::PropertyList, against a bare libxml2
// parse of the same bytes that visits every node (the work underneath our reader).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "foundation/PropertyList.h"

namespace {

// Keys run from "video-100000" to "video-101599"; each entry mixes integers, strings, a date, a
// real, a bool, an array and data, so the writer and reader handle every value kind.
ns::Value makeDocument() {
    ns::Dictionary videos;
    // The loop stops on the dictionary's entry count rather than on i; each i gives a new key, so
    // it runs for i from 0 to 1599.
    for (int i = 0; videos.count() < 1600; ++i) {
        ns::Dictionary entry{{"currentProgress", i * 7},
                             {"pointCount", i % 13},
                             {"segNum", "segment-" + std::to_string(i % 40)},
                             {"lastWatchedTimeStamp", ns::Date::fromUnix(1420488000.0 + i * 60)},
                             {"showId", "show-" + std::to_string(i / 10)},
                             {"rating", i * 0.25},
                             {"finished", i % 3 == 0},
                             {"adIndexesWatched", ns::Array{0, 1, 2}},
                             {"thumb", ns::Data::fromString("thumbnail bytes " + std::to_string(i))}};
        videos.set("video-" + std::to_string(100000 + i), std::move(entry));
    }
    return ns::Value(
        ns::Dictionary{{"PERLocalSerializerVersion", 2}, {"shared", ns::Dictionary{{"content.videoData", videos}}}});
}

// Function-local statics: the document is built once, and the written bytes once from it, so later
// calls cost nothing.
const ns::Value& document() {
    static const ns::Value doc = makeDocument();
    return doc;
}

const ns::Data& bytes() {
    // The result of write is dereferenced, so a failed write at setup is not handled here; main
    // calls bytes() before the benchmarks, keeping this first write out of the timings.
    static const ns::Data data = *ns::PropertyList::write(document());
    return data;
}

// Counts every node through next and children links, plus one more for each text node with
// non-empty content, so the raw parse also touches text; e.g. <a>x</a> gives 1 for the element, 1
// for its text node and 1 for its content, 3 in all.
std::size_t walk(const xmlNode* node) {
    std::size_t count = 0;
    for (; node; node = node->next) {
        ++count;
        if (node->type == XML_TEXT_NODE && node->content) count += node->content[0] != 0;
        count += walk(node->children);
    }
    return count;
}

void BM_PlistWrite(benchmark::State& state) {
    for (auto _ : state) {
        auto data = ns::PropertyList::write(document());
        benchmark::DoNotOptimize(data);
    }
    // All three benchmarks report bytes of the same written document, so their bytes_per_second
    // values compare directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes().length()));
}

void BM_PlistRead(benchmark::State& state) {
    for (auto _ : state) {
        auto value = ns::PropertyList::read(bytes());
        // SkipWithError marks the run as failed but does not leave this iteration; DoNotOptimize
        // still takes the value.
        if (!value) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes().length()));
}

void BM_RawLibxml2Read(benchmark::State& state) {
    const ns::Data& data = bytes();
    for (auto _ : state) {
        // NONET forbids network access during the parse, and NOERROR and NOWARNING keep libxml2
        // from printing diagnostics while timing.
        xmlDoc* doc = xmlReadMemory(reinterpret_cast<const char*>(data.data()), int(data.length()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        benchmark::DoNotOptimize(walk(xmlDocGetRootElement(doc)));
        // The document is freed in every iteration, so freeing the tree is part of the raw cost
        // just as it is for our reader's result.
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.length()));
}

BENCHMARK(BM_PlistWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlistRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLibxml2Read)->Unit(benchmark::kMillisecond);

using bench::RatioReporter;

}  // namespace

int main(int argc, char** argv) {
    // Sets up libxml2's global state on the main thread before any benchmark parses.
    xmlInitParser();
    benchmark::Initialize(&argc, argv);
    std::cout << "property list: " << bytes().length() << " bytes" << std::endl;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto read = reporter.times.find("BM_PlistRead"), raw = reporter.times.find("BM_RawLibxml2Read"),
         write = reporter.times.find("BM_PlistWrite");
    if (read != reporter.times.end() && raw != reporter.times.end() && raw->second > 0) {
        // The target is only printed beside the ratio; the program exits with 0 whether or not it
        // is met.
        std::cout << "read / raw libxml2 parse: " << read->second / raw->second << "x (target: within 2x)" << std::endl;
    }
    if (write != reporter.times.end() && raw != reporter.times.end() && raw->second > 0) {
        std::cout << "write / raw libxml2 parse: " << write->second / raw->second << "x" << std::endl;
    }
    return 0;
}
