// Demo report folders next to reportmover: RAPORDB with two headings of report designs and an
// empty staging folder RAP_TRANSFER. Folders that exist already are left as they are.
//   reportmover-demo <program folder>
#include <filesystem>
#include <iostream>

#include "tools/report_tables.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: reportmover-demo <program folder>\n";
        return 2;
    }
    try {
        const fs::path base = fs::absolute(argv[1]);
        if (!fs::exists(base / "RAPORDB")) {
            fs::create_directories(base / "RAPORDB");
            const std::string rapordb = (base / "RAPORDB").string();
            reportdemo::createTables(rapordb);
            reportdemo::addHeading(rapordb, "Muhasebe Raporları", 3);
            reportdemo::addHeading(rapordb, "Kursiyer Listeleri", 2);
            reportdemo::addRow(rapordb, "RAPSAVE.DB", "RAPORADI=Son rapor|DEGER=ayarlar");
        }
        if (!fs::exists(base / "RAP_TRANSFER")) {
            fs::create_directories(base / "RAP_TRANSFER");
            reportdemo::createTables((base / "RAP_TRANSFER").string());
        }
    } catch (const std::exception& e) {
        std::cerr << "reportmover-demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
