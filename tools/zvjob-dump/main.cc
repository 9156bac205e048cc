// zvjob-dump: lists every packet of a job stream read from a file (or standard input); with
// --page-data OUT it also writes the data of the Send packets, joined, to OUT (the page-data
// stream for zvstream-dump). It exits 1, naming what is missing, when the stream ends inside a
// packet or before the job is closed; --fragment lists a piece of a stream (headers alone, say)
// without asking for the close.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/zvjob-dump/job_stream_reader.h"

int main(int argc, char **argv) {
    std::vector<uint8_t> bytes;
    const char *page_data = nullptr;
    bool fragment = false;
    for (bool more = true; more;) {
        more = false;
        if (argc > 2 && std::string(argv[1]) == "--page-data") {
            page_data = argv[2];
            argc -= 2;
            argv += 2;
            more = true;
        } else if (argc > 1 && std::string(argv[1]) == "--fragment") {
            fragment = true;
            --argc;
            ++argv;
            more = true;
        }
    }
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "zvjob-dump: cannot open %s\n", argv[1]);
            return 2;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    const zvjobdump::Stream stream = zvjobdump::read_job_stream(bytes);
    for (std::size_t i = 0; i < stream.packets.size(); ++i) {
        std::fputs(zvjobdump::describe_packet(stream.packets[i], i).c_str(), stdout);
    }
    if (page_data != nullptr) {
        std::ofstream out(page_data, std::ios::binary | std::ios::trunc);
        for (const zvjobdump::Packet &packet : stream.packets) {
            if (packet.operation == 26) {
                out.write(reinterpret_cast<const char *>(packet.data.data()),
                          static_cast<std::streamsize>(packet.data.size()));
            }
        }
        if (!out) {
            std::fprintf(stderr, "zvjob-dump: cannot write %s\n", page_data);
            return 2;
        }
    }
    if (!stream.error.empty()) {
        std::fprintf(stderr, "zvjob-dump: %s\n", stream.error.c_str());
        return 1;
    }
    if (const std::string missing = zvjobdump::missing_close(stream);
        !fragment && !missing.empty()) {
        std::fprintf(stderr, "zvjob-dump: %s\n", missing.c_str());
        return 1;
    }
    return 0;
}
