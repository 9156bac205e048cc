// A whole job built with the job-stream builders of the simulated-printer plug-in (loaded by the
// real front end under the web-service plug-in's name) and sent on the device record's print
// connection: the printer's strict job sink takes every packet, records the job, and the data
// of its Send packets join up to the bytes sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/device/ordo_connections.h"
#include "comm/ordo/ordo_builders.h"
#include "comm/ordo/ordo_finishing.h"
#include "comm/ordo/ordo_jobstream.h"
#include "tests/comm/device/sim_session.h"
#include "tools/zvjob-dump/job_stream_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every packet is built before the connection opens, so a builder failure is reported before
// anything is sent. The bytes are then checked at three depths: the printer's raw file against
// what was sent, the packets the stream reader finds in them, and the listing's decoded
// attributes.
TEST(SimAdminPluginJobStream, AWholeBuiltJobIsTakenByTheStrictSinkAndItsDataReassemble) {
    zv::test::SimSession sim("", zv::test::kSimWebService);
    ASSERT_TRUE(sim.ready());
    BidiCommonRec *record = sim.record();

    const auto open = SIM_FN(sim, z_ordoOpen);
    const auto send = SIM_FN(sim, z_ordoSend);
    const auto close = SIM_FN(sim, z_ordoClose);
    const auto owner = SIM_FN(sim, glue_ordoSetJobOwner);
    const auto jobName = SIM_FN(sim, glue_ordoSetJobName);
    const auto jobStart = SIM_FN(sim, glue_ordoJobStart2);
    const auto jobCopy = SIM_FN(sim, glue_ordoSetJobCopy);
    const auto comment = SIM_FN(sim, glue_ordoSetJobComment);
    const auto binderStart = SIM_FN(sim, glue_ordoBinderStart);
    const auto finishing = SIM_FN(sim, glue_ordoSetBinderFinishing);
    const auto binderCopy = SIM_FN(sim, glue_ordoSetBinderCopy);
    const auto documentStart = SIM_FN(sim, glue_ordoDocumentStart);
    const auto resolution = SIM_FN(sim, glue_ordoSetDocumentResolution);
    const auto plex = SIM_FN(sim, glue_ordoSetDocumentPlex);
    const auto bind = SIM_FN(sim, glue_ordoSetDocumentBind);
    const auto environment = SIM_FN(sim, glue_ordoSetPDLENV);
    const auto sendPacket = SIM_FN(sim, glue_ordoSend);
    const auto sendHeader = SIM_FN(sim, glue_ordoMakeSendHeadder);
    const auto documentEnd = SIM_FN(sim, glue_ordoDocumentEnd);
    const auto binderEnd = SIM_FN(sim, glue_ordoBinderEnd);
    const auto jobEnd = SIM_FN(sim, glue_ordoJobEnd);
    const auto createFin = SIM_FN(sim, glue_ordoCreateFinList);
    const auto addFin = SIM_FN(sim, glue_ordoAddFinList);
    const auto disposeFin = SIM_FN(sim, glue_ordoDisposeFinList);
    ASSERT_TRUE(open && send && close && owner && jobName && jobStart && jobCopy && comment &&
                binderStart && finishing && binderCopy && documentStart && resolution && plex &&
                bind && environment && sendPacket && sendHeader && documentEnd && binderEnd &&
                jobEnd && createFin && addFin && disposeFin);

    // The job stream, packet by packet.
    std::vector<Bytes> packets;
    // All builders write at the start of this one buffer, so each packet has to be copied out by
    // take before the next builder runs.
    Bytes buffer(kOrdoJobPacketMax);
    // ASSERT_GT returns from the lambda alone: a builder that gives zero or less marks the test
    // failed and adds no packet, but the lines after the call still run.
    auto take = [&](int32_t length) {
        ASSERT_GT(length, 0);
        packets.emplace_back(buffer.begin(), buffer.begin() + length);
    };
    // The first byte of each string is its length, as in 3 followed by a, b, c; no terminator is
    // stored.
    const Bytes who{3, 'a', 'b', 'c'}, what{4, 'j', 'o', 'b', '1'}, pdl{2, 'P', 'S'};
    Bytes elements(600);
    // The two elements lie back to back: owner returns the length it wrote, jobName writes from
    // that offset, and their sum is the element size handed to jobStart.
    int32_t used = owner(elements.data(), who.data(), 3);
    used += jobName(elements.data() + used, what.data(), 106);
    take(jobStart(buffer.data(), 7, 0, 2, uint32_t(used), elements.data(), 0));
    take(jobCopy(buffer.data(), 2));
    take(comment(buffer.data(), 106, what.data()));
    take(environment(buffer.data(), 2, pdl.data(), nullptr));
    take(binderStart(buffer.data()));
    // The list has to live until finishing has written its packet from it; after that the packet
    // no longer needs it and it is disposed of.
    McdHandle list = createFin();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(addFin(list, 1, 2, 300), 0);
    take(finishing(buffer.data(), list));
    disposeFin(list);
    take(binderCopy(buffer.data(), 1));
    take(documentStart(buffer.data()));
    take(resolution(buffer.data(), 600, 600));
    take(plex(buffer.data(), 1));
    // This builder returns two packets in one buffer, so they are kept and sent as a single entry
    // of packets.
    take(bind(buffer.data(), 1, 5));
    // The data: two full Send pieces with the option bytes, one plain piece, and a piece whose
    // header is made first and its data written behind it.
    Bytes data(65526 * 2 + 1000 + 333);
    // Multiplying by 31 alone would repeat every 256 bytes; adding i >> 9 moves the pattern on by
    // one every 512 bytes, so swapped or shifted pieces show up in the final comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + (i >> 9));
    std::size_t at = 0;
    for (int i = 0; i < 2; ++i, at += 65526)
        take(sendPacket(buffer.data(), 65526, data.data() + at, 1, 0x02));
    take(sendPacket(buffer.data(), 1000, data.data() + at, 1, 0));
    at += 1000;
    // The header is 21 bytes long and announces 333 data bytes, so the data starts at offset 21
    // and the whole packet is 354 bytes.
    const int32_t header = sendHeader(buffer.data(), 333, 0, 0);
    ASSERT_EQ(header, 21);
    std::copy(data.begin() + at, data.end(), buffer.begin() + header);
    take(header + 333);
    take(documentEnd(buffer.data()));
    take(binderEnd(buffer.data()));
    take(jobEnd(buffer.data(), 0));

    ASSERT_EQ(open(record, BIDI_CONNECTION_PRINT, false), 0);
    Bytes sent;
    for (const Bytes &packet : packets) {
        int size = int(packet.size());
        ASSERT_EQ(send(record, BIDI_CONNECTION_PRINT, packet.data(), &size, false), 0);
        sent.insert(sent.end(), packet.begin(), packet.end());
    }
    // The packets all went with the last argument false; this call passes no bytes and sets it to
    // true, once, after the last packet.
    int size = 0;
    EXPECT_EQ(send(record, BIDI_CONNECTION_PRINT, nullptr, &size, true), 0);
    EXPECT_EQ(close(record, BIDI_CONNECTION_PRINT), 0);
    EXPECT_EQ(sim.End(), 0);

    const std::string log = sim.recordFile("packets.log");
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    EXPECT_NE(log.find("job 0 recorded"), std::string::npos) << log;
    const std::string job = sim.recordFile("job-0.bin");
    ASSERT_EQ(Bytes(job.begin(), job.end()), sent);
    const auto stream = zvjobdump::read_job_stream(sent);
    ASSERT_EQ(stream.error, "");
    ASSERT_EQ(stream.packets.size(), packets.size() + 1);  // the bind is two packets
    Bytes joined;
    for (const auto &p : stream.packets) {
        // Operation 26 marks the Send packets. Their data without headers or option bytes is 65526
        // + 65526 + 1000 + 333 bytes, the length of the original data.
        if (p.operation == 26) joined.insert(joined.end(), p.data.begin(), p.data.end());
    }
    EXPECT_EQ(joined, data);
    const std::string listing = sim.recordFile("job-0.txt");
    // The numbers are the builders' arguments in hex, high byte first: finishing 1, 2, 300 ends in
    // 01 02 01 2C, and resolution 600 by 600 gives 02 58 twice. The null passed to environment is
    // listed as an empty string.
    for (const char *line :
         {"JobStart2", "attr 2010 [5] 01 01 02 01 2C", "attr 58 [5] 08 02 58 02 58",
          "method=143 env=2 \"PS\" \"\"", "type 6 data 65526 bytes", "JobEnd"})
        EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
}

}  // namespace
