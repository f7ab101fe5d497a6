// Copies the first 512 MiB of a 1 GiB file through the real window (offscreen), with a
// message run after every record and the progress, and compares with `head -c` of the same
// bytes in the same run. Each round's window output is compared byte for byte with head's.
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "recordcopy.h"
#include "ui/application.h"
#include "untmain.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Sizes are 64-bit so that the 1 GiB and 512 MiB byte counts never overflow an int.
constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kInput = 1024 * kMiB;
constexpr std::int64_t kWanted = 512 * kMiB;

// Writes kInput bytes as 1024 blocks of 1 MiB, each filled with successive 64-bit xorshift values,
// so the input is the same on every run.
void makeInput(const fs::path& path) {
    std::vector<char> block(kMiB);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t i = 0; i < kInput / kMiB; ++i) {
        for (std::size_t j = 0; j < block.size(); j += 8) {
            // One xorshift64 step; the shifts 13, 7 and 17 are applied in order to the running
            // state.
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            // Each step fills 8 bytes; the loop needs the block size to be a multiple of 8, which
            // kMiB is.
            std::memcpy(&block[j], &x, 8);
        }
        out.write(block.data(), block.size());
    }
}

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Only the wanted size is overridden, so the bare copy stops at the same 512 MiB that head and the
// window copy.
struct NoHooks : filesizer::CopyHooks {
    std::int64_t wantedSize() override { return kWanted; }
};

}  // namespace

int main(int argc, char** argv) {
    // The final 0 keeps any platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::Application app(argc, argv);

    std::string tmpl = (fs::temp_directory_path() / "bench_filesizer_XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in the string itself, which is why tmpl is a mutable copy.
    const fs::path dir = mkdtemp(tmpl.data());
    const fs::path input = dir / "input.bin", viaHead = dir / "head.bin",
                   viaTool = dir / "tool.bin";
    std::printf("making a 1 GiB input in %s\n", dir.c_str());
    makeInput(input);

    const std::string headCmd = "head -c " + std::to_string(kWanted) + " '" + input.string() +
                                "' > '" + viaHead.string() + "'";
    // Each figure keeps the fastest of the three rounds.
    double bestHead = 1e9, bestTool = 1e9, bestBare = 1e9;
    bool sameBytes = true;
    TFrmMain form;
    form.show();
    form.Fe1->setText(QString::fromStdString(input.string()));
    form.Fe2->setText(QString::fromStdString(viaTool.string()));
    form.CeSize->setValue(static_cast<double>(kWanted));

    for (int round = 0; round < 3; ++round) {
        // Each round starts without the target file, so no round appends to or reuses the last
        // one's output.
        fs::remove(viaHead);
        auto t = Clock::now();
        if (std::system(headCmd.c_str()) != 0) {
            std::fprintf(stderr, "head failed\n");
            fs::remove_all(dir);
            return 1;
        }
        bestHead = std::min(bestHead, seconds(t));

        fs::remove(viaTool);
        t = Clock::now();
        // The timing and the cmp below need the click to return only after the copy has finished.
        form.BtOk->click();
        bestTool = std::min(bestTool, seconds(t));
        // The window's own output, byte for byte, and its figures.
        const std::string cmp = "cmp -s '" + viaHead.string() + "' '" + viaTool.string() + "'";
        // A round fails if the bytes differ, if the label does not show 536870912, or if the
        // progress bar is not at 100.
        if (std::system(cmp.c_str()) != 0 || form.Lb1->text() != QString::number(kWanted) ||
            form.Pb1->position() != 100)
            sameBytes = false;

        fs::remove(viaTool);
        NoHooks none;
        t = Clock::now();
        filesizer::copyRecords(input.string(), viaTool.string(), none);
        bestBare = std::min(bestBare, seconds(t));
    }
    fs::remove_all(dir);

    std::printf("head -c 512 MiB:             %.3f s\n", bestHead);
    std::printf("filesizer window, 512 MiB:   %.3f s\n", bestTool);
    std::printf("copy without progress:       %.3f s\n", bestBare);
    std::printf("ratio window / head -c:      %.2fx (target within 1.50x)%s\n", bestTool / bestHead,
                sameBytes ? "  output identical (cmp)" : "  OUTPUT DIFFERS");
    // The exit status is nonzero when any round's window output or figures were wrong.
    return sameBytes ? 0 : 1;
}
