// Creates the demo course database and a configuration pointing at it, unless a configuration
// exists already; prints the configuration's path either way.
//   coursedb-demo [--config FILE] [--data FOLDER]
#include <coursedb/demo.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "db/config.h"

int main(int argc, char** argv) {
    std::filesystem::path config, data;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--config" || arg == "--data") && i + 1 < argc) {
            (arg == "--config" ? config : data) = argv[++i];
        } else {
            std::cerr << "usage: coursedb-demo [--config FILE] [--data FOLDER]\n";
            return 2;
        }
    }
    try {
        if (config.empty()) config = db::Config::defaultPath();
        if (data.empty()) {
            const char* xdg = std::getenv("XDG_DATA_HOME");
            const char* home = std::getenv("HOME");
            data = xdg && *xdg ? std::filesystem::path(xdg) : std::filesystem::path(home ? home : ".") / ".local/share";
            data /= "coursetools/demo";
        }
        if (coursedb::createDemo(data, config))
            std::cerr << "coursedb-demo: demo course database created in " << data.string() << "\n";
        std::cout << config.string() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "coursedb-demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
