#include "untglobals.h"

prg_structure PrgPaths;

void fillPrgPaths(const std::string& appDir) {
    PrgPaths.AppDir = appDir;
    PrgPaths.TransferDir = appDir + "RAP_TRANSFER";
    PrgPaths.ReportDir = appDir + "RAPORDB";
}
