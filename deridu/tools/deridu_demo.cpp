// Prepares a fresh demo for Deridu: a catalogue folder and a data folder with money tables.
//   deridu-demo <base folder>
// Prints the six parameters to start Deridu with, one per line.
#include <filesystem>
#include <iostream>

#include "demo/catalogue.h"

namespace fs = std::filesystem;
using namespace deridu::demo;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: deridu-demo <base folder>\n";
        return 2;
    }
    try {
        const fs::path base = fs::absolute(argv[1]);
        fs::remove_all(base);  // a fresh copy each time: a converted folder is refused for good
        fs::create_directories(base / "katalog");
        fs::create_directories(base / "veri");
        const std::string katalog = (base / "katalog").string(), veri = (base / "veri").string();

        createCatalogue(katalog);
        addCatalogueEntry(katalog, "CARI.DB", 3, {{"TUTAR", 0}, {"BAKIYE", 1}, {"ORAN", 2}});
        addCatalogueEntry(katalog, "KASA.DB", 3, {{"TUTAR", 1}, {"BAKIYE", std::nullopt}});
        addCatalogueEntry(katalog, "PARAM.DB", 2, {{"TUTAR", 0}});

        std::vector<MoneyRow> cari;
        for (int i = 1; i <= 200; ++i)
            cari.push_back({"Cari " + std::to_string(i), 1234567891.0 * i,
                            2345678900.0 + 125000.0 * i,
                            i % 7 == 0 ? std::nullopt : std::optional<double>(1005000.0 * i)});
        createMoneyTable(veri + "/CARI.DB", cari);
        createMoneyTable(veri + "/KASA.DB", {{"Merkez kasa", 375000.0, 125000.0, std::nullopt},
                                             {"Şube kasa", 1005000.0, std::nullopt, std::nullopt}});
        createMoneyTable(veri + "/PARAM.DB",
                         {{"Asgari ücret", 488700000.0, std::nullopt, std::nullopt}});

        std::cout << "Zerna Muhasebe\n" << veri << "\n3\n" << katalog << "\nDemo Ltd. Şti.\n2005\n";
    } catch (const std::exception& e) {
        std::cerr << "deridu-demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
