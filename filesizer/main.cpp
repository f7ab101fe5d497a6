// filesizer: writes a new file holding the first whole 1024-byte records of a chosen file.
#include "ui/application.h"
#include "untmain.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);                // no title: the executable's name stands
    ui::Application::loadTurkishStandardDialogs();  // its file dialogs speak Turkish
    TFrmMain form;
    form.show();
    return app.run();
}
