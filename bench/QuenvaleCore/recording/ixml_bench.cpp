// The iXML scanner on a hostile chunk of 16 MiB (tags and comments opened and never closed, which
// make a backtracking search rescan the rest of the text from every start) against an ordinary
// chunk of the same size, in the same process, medians and ranges over 7 rounds. Printed as ratios
// hostile / benign: a linear scanner stays near 1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/IXMLMetadata.h"
#include "support/BenchSupport.h"

using namespace quenvale;

namespace {

constexpr std::size_t chunkSize = 16 * 1024 * 1024;

Bytes repeatedTo(const std::string& head, const std::string& unit, const std::string& tail) {
    std::string text = head;
    while (text.size() + unit.size() + tail.size() <= chunkSize) text += unit;
    text.append(chunkSize - text.size() - tail.size(), ' ');
    text += tail;
    return Bytes(text.begin(), text.end());
}

Bytes hostileChunk() {
    // One SPEED block spanning the whole chunk, so the halves are searched inside 16 MiB of content
    // that starts every element and closes none; comments and CDATA are opened and never closed.
    return repeatedTo("<SPEED ",
                      "<SPEED <SPEED> <!-- <TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI> <TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO "
                      "<TIMESTAMP_SAMPLE_RATE> <![CDATA[ <BEXT> <BWF_TIME_REFERENCE_LOW> </SPEED \n </SPEED\t",
                      "></SPEED>");
}

Bytes benignChunk() {
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n<IXML_VERSION>2.10</IXML_VERSION>\n<HISTORY>\n";
    const std::string tail =
        "</HISTORY>\n<SPEED>\n<MASTER_SPEED>24/1</MASTER_SPEED>\n"
        "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>\n"
        "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>1728000000</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>\n"
        "<TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE>\n</SPEED>\n<BEXT>\n"
        "<BWF_TIME_REFERENCE_HIGH>0</BWF_TIME_REFERENCE_HIGH>\n"
        "<BWF_TIME_REFERENCE_LOW>1728000000</BWF_TIME_REFERENCE_LOW>\n</BEXT>\n</BWFXML>\n";
    return repeatedTo(head, "Take 12, scene 4: wind in the reeds, distant traffic, one bird close left.\n", tail);
}

double seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const Bytes hostile = hostileChunk(), benign = benignChunk();
    std::size_t sink = 0;
    struct Measure {
        const char* name;
        std::function<void(const Bytes&)> run;
    };
    const std::vector<Measure> measures = {
        {"decode + timeReference", [&](const Bytes& b) { sink += IXMLMetadata(b).timeReference(48000).has_value(); }},
        {"decode + shifted", [&](const Bytes& b) { sink += IXMLMetadata(b).shifted(48000, 48000, std::nullopt).size(); }},
    };
    std::printf("iXML chunk of %zu bytes\n", chunkSize);
    for (const Measure& m : measures) {
        // Interleaved, so that the machine's moods fall on both alike.
        std::vector<double> h, b;
        for (int i = 0; i < test::minimumRounds; ++i) {
            h.push_back(seconds([&] { m.run(hostile); }));
            b.push_back(seconds([&] { m.run(benign); }));
        }
        std::printf("%-24s hostile %s ms  benign %s ms  ratio hostile/benign %s\n", m.name, test::spreadText(h, 1e3, 2).c_str(),
                    test::spreadText(b, 1e3, 2).c_str(), test::spreadText(test::ratios(h, b), 1, 2).c_str());
    }
    return sink == 0 ? 1 : 0;
}
