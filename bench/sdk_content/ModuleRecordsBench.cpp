// The largest module reply of the sample catalogue (a tile group of 500 video tiles) turned into
// records by the module service's reader, against VPSimpleXML parsing the same reply and walking
// every node (children, every attribute, text): the record building should cost at most half the
// XML walk on top of it (ratio within 1.5).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include <libxml/tree.h>

#include <iostream>
#include <map>
#include <string>

#include "devserver/DevServer.h"
#include "devserver/catalogue/Catalogue.h"
#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPModule.h"
#include "sdk/services/VPModuleService.h"

namespace {

const std::string& reply() {
    static const std::string body = [] {
        auto catalogue = devserver::catalogue::Catalogue::load(devserver::DevServer::defaultDataDirectory());
        // A fixed "now" (2025-12-01 UTC), so every run reads the same reply.
        auto xml =
            catalogue ? catalogue->moduleXML("tg-bench-500", {}, "http://127.0.0.1:8640", 1764547200.0) : std::nullopt;
        return xml.value_or("");
    }();
    return body;
}

std::size_t walk(const VPSimpleXML& xml, VPXMLNode node) {
    std::size_t seen = 1;
    if (auto text = xml.textOf(node)) seen += text->size() & 1;
    for (xmlAttr* attr = node->properties; attr; attr = attr->next)
        if (auto value = xml.attrOf(node, reinterpret_cast<const char*>(attr->name))) seen += value->size() & 1;
    for (VPXMLNode child : xml.childrenOf(node))
        if (child->type == XML_ELEMENT_NODE) seen += walk(xml, child);
    return seen;
}

void BM_RecordBuilding(benchmark::State& state) {
    auto service = VPOrvelVexloService::initWithServicePath<VPModuleService>(std::string("http://127.0.0.1:9/"), 10);
    service->setChecksLogos(false);
    std::size_t tiles = 0;
    for (auto _ : state) {
        auto xml = VPSimpleXML::initWithData(std::string_view(reply()));
        auto module = service->xmlNodeToModule(*xml, xml->root());
        auto group = std::dynamic_pointer_cast<VPTilegroup>(module->element);
        tiles = group ? group->tiles.size() : 0;
        benchmark::DoNotOptimize(module);
    }
    if (tiles != 500) state.SkipWithError("the reply did not hold 500 tiles");
}

void BM_SimpleXMLWalk(benchmark::State& state) {
    for (auto _ : state) {
        auto xml = VPSimpleXML::initWithData(std::string_view(reply()));
        benchmark::DoNotOptimize(walk(*xml, xml->root()));
    }
}

BENCHMARK(BM_RecordBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimpleXMLWalk)->Unit(benchmark::kMillisecond);

using bench::RatioReporter;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::cout << "module reply: " << reply().size() << " bytes" << std::endl;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.times.find("BM_RecordBuilding"), raw = reporter.times.find("BM_SimpleXMLWalk");
    if (ours != reporter.times.end() && raw != reporter.times.end() && raw->second > 0) {
        std::cout << "ratio: " << ours->second / raw->second
                  << " (parse + records / parse + VPSimpleXML walk; target within 1.5)" << std::endl;
    }
    return 0;
}
