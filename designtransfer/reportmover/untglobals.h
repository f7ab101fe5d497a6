#pragma once
// The three folders of reportmover, filled once by the main window before the data module.
#include <string>

struct prg_structure {
    std::string TransferDir;  // AppDir + "RAP_TRANSFER": the staging folder
    std::string ReportDir;    // AppDir + "RAPORDB": the live report folder
    std::string AppDir;       // the program file's folder, with its trailing separator
};

extern prg_structure PrgPaths;

// Fills PrgPaths from the program file's folder (given with its trailing separator).
void fillPrgPaths(const std::string& appDir);
