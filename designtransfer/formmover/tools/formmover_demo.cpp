// Two demo folders of form-design tables where formmover looks first:
// C:\zerna.win\personel\data\Yeni and ...\Parametre, drive C mapped in the configuration to a
// folder of the demo. Folders that exist already are left as they are.
//   formmover-demo <configuration file> <demo folder>
#include <filesystem>
#include <iostream>

#include "db/config.h"
#include "db/session.h"
#include "os/path.h"
#include "tools/demo_tables.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: formmover-demo <configuration file> <demo folder>\n";
        return 2;
    }
    try {
        db::Config config = db::Config::load(argv[1]);
        if (!config.driveMap().count('C')) {
            const fs::path drive = fs::absolute(argv[2]) / "c";
            fs::create_directories(drive);
            config.setDrive('C', drive);
            config.save();
        }
        db::Session::instance().setConfig(config);
        const std::string yeni = "C:\\zerna.win\\personel\\data\\Yeni",
                          parametre = "C:\\zerna.win\\personel\\data\\Parametre";
        for (const std::string& folder : {yeni, parametre}) {
            const fs::path host = os::resolvePath(folder, config.driveMap());
            if (fs::exists(host)) continue;
            fs::create_directories(host);
            formdemo::createTables(folder);
            if (folder == yeni) {
                const auto bordro = formdemo::addForm(folder, "BORDRO", "RAPOR");
                formdemo::addVariant(folder, bordro, "Bordro A4", 6, 2);
                formdemo::addVariant(folder, bordro, "Bordro A5", 4, 1);
                formdemo::addVariant(folder, formdemo::addForm(folder, "IZIN FORMU", "FORM"),
                                     "Izin", 3, 0);
            } else {
                formdemo::addForm(folder, "BORDRO", "RAPOR");
                formdemo::addForm(folder, "PERSONEL KARTI", "FORM");
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "formmover-demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
