// Another copy of the program converting the same data folder, in a process of its own: the
// engine alone, as a second Deridu would run it after its confirmation.
// Arguments: the host folder standing for drive D:, the data folder, the catalogue folder.
#include <cstdio>
#include <string>

#include "conversion.h"
#include "db/config.h"
#include "db/session.h"

namespace {

struct SilentUi : deridu::RunUi {
    void setStatus(const std::string&) override {}
    void message(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void requestEnd() override {}
    void setBusy(bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    db::Config c;
    c.setDrive('D', argv[1]);
    c.addAlias("Deridu", "STANDARD", {{"PATH", argv[3]}, {"DEFAULT DRIVER", "PARADOX"}});
    db::Session::instance().setConfig(c);
    TDm dm;
    SilentUi ui;
    deridu::Conversion run(dm, {argv[2], "3", argv[3]}, ui);
    return run.RunConversion() ? 0 : 1;
}
