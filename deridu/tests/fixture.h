#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "conversion.h"
#include "demo/catalogue.h"

namespace fs = std::filesystem;

// A temp folder per test standing for drive D: with a catalogue in D:\katalog (no log table
// yet) and a data folder D:\veri holding CARI.DB and KASA.DB, catalogued for data type 3.
class DeriduTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Values of one field of a money table in key order (nullopt for an empty value).
    std::vector<std::optional<double>> column(const std::string& table, const std::string& field);
    // The log rows: Klasor, Yedek (null/true), whether Bitis is set.
    struct LogRow {
        std::string klasor;
        std::optional<bool> yedek;
        bool finished = false;
    };
    std::vector<LogRow> logRows();
    void createLogTable();
    // Runs a whole conversion of the data folder in another process, as a second copy of the
    // program would; returns its exit status (0: converted).
    int convertInAnotherProcess();

    fs::path dir;
    const std::string katalog = "D:\\katalog";
    const std::string veri = "D:\\veri";
};

// Records what the run shows.
struct RecordingUi : deridu::RunUi {
    void setStatus(const std::string& text) override { statuses.push_back(text); }
    void message(const std::string& text, const std::string& caption) override {
        messages.push_back(caption + ": " + text);
    }
    void requestEnd() override { endRequested = true; }
    void setBusy(bool busy) override { busyLevel += busy ? 1 : -1; }
    std::vector<std::string> statuses, messages;
    bool endRequested = false;
    int busyLevel = 0;
};
