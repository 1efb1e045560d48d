// The development back end as a program: serves the sample data on a loopback port until stopped.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "devserver/DevServer.h"

namespace {

// Written only by onSignal and read by the wait loop at the end of main; a volatile
// std::sig_atomic_t is the type a signal handler may set and the main thread may safely re-read
// after each wake.
volatile std::sig_atomic_t gStop = 0;

void onSignal(int) { gStop = 1; }

void usage(std::ostream& out) {
    out << "usage: quorlo-devserver [--port N] [--host ADDRESS] [--data DIR]\n"
           "  --port N        port to listen on (default 8640; 0 picks a free one)\n"
           "  --host ADDRESS  loopback address to bind (default 127.0.0.1)\n"
           "  --data DIR      sample data folder (default: the checkout's devserver/data)\n";
}

bool isLoopback(const std::string& host) { return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0; }

}  // namespace

int main(int argc, char** argv) {
    devserver::DevServer::Options options;
    options.port = 8640;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the argument after the option and advances i past it, so the loop does not read
        // the value again as an option; a trailing option with no value exits with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "quorlo-devserver: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--port") {
            std::string text = value();
            char* end = nullptr;
            long port = std::strtol(text.c_str(), &end, 10);
            // A non-empty *end means text followed the digits, so "80x" is refused; "0" passes
            // and, as the usage text says, lets the server pick a free port; "65536" is out of
            // range.
            if (*end || port < 0 || port > 65535) {
                std::cerr << "quorlo-devserver: bad port " << text << "\n";
                return 2;
            }
            options.port = int(port);
        } else if (arg == "--host") {
            options.host = value();
        } else if (arg == "--data") {
            options.dataDirectory = value();
        } else if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else {
            usage(std::cerr);
            return 2;
        }
    }
    // The back end plays the network's servers for this machine alone.
    if (!isLoopback(options.host)) {
        std::cerr << "quorlo-devserver: refusing to bind " << options.host << ": loopback addresses only\n";
        return 2;
    }
    // The name is replaced by the numeric IPv4 address only after the loopback check has passed,
    // so the server is given the number.
    if (options.host == "localhost") options.host = "127.0.0.1";
    options.logger = [](const std::string& line) { std::cerr << line << std::endl; };

    devserver::DevServer server(options);
    if (!server.start()) {
        std::cerr << "quorlo-devserver: cannot listen on " << options.host << ":" << options.port << "\n";
        return 1;
    }
    // The handlers are installed only after start() succeeded; a failed start returns 1 with the
    // default signal behaviour still in place.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cerr << "quorlo-devserver: serving " << server.dataDirectory() << " at " << server.baseURL() << std::endl;
    while (!gStop) pause();
    // pause() in the loop above returns after each handled signal; the loop ends only once gStop
    // is set, and then the server is stopped and the program exits with status 0.
    server.stop();
    return 0;
}
