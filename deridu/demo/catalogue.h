#pragma once
// Catalogue and money tables made by our own writer: for the demo folder and the tests.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace deridu::demo {

// TABLOLAR.DB and ALANLAR.DB (with its index "UlasSiraNonndx") in a folder (Windows form or
// POSIX).
void createCatalogue(const std::string& folder);

struct MoneyFieldEntry {
    std::string name;
    std::optional<int> round;  // nullopt: an empty Round
};

// One TABLOLAR.DB row with its ALANLAR.DB rows; returns its SiraNo.
int addCatalogueEntry(const std::string& folder, const std::string& tableName, int tip,
                      const std::vector<MoneyFieldEntry>& fields);

// A keyed money table "Ulas AutoInc, ADI A20, TUTAR N, BAKIYE $, ORAN N" with the rows given
// (ADI in UTF-8, TUTAR, BAKIYE, ORAN; nullopt for an empty value).
struct MoneyRow {
    std::string adi;
    std::optional<double> tutar, bakiye, oran;
};
void createMoneyTable(const std::string& path, const std::vector<MoneyRow>& rows);

}  // namespace deridu::demo
