// libFuzzer target: any bytes as a .DB file are read and checked to an Error or a table, never
// a crash, a hang or unbounded memory. Built with COURSETOOLS_FUZZ=ON (Clang).
#include <paradox/table.h>
#include <paradox/validate.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("paradox-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    const fs::path db = dir / "FUZZ.DB";
    std::ofstream(db, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    try {
        auto t = paradox::Table::open(db);
        t->scan([](uint32_t, const paradox::Record&) {});
        for (int f = 0; f < int(t->fields().size()) && t->recordCount() > 0; ++f)
            (void)t->readField(0, f);
    } catch (const paradox::Error&) {
    }
    (void)paradox::validateTable(db);
    return 0;
}
