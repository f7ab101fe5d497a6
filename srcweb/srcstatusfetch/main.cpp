// srcstatusfetch: stores the state of the SRC certificate application of SRC-exempt trainees,
// read from the results site's query page.
#include "ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    ui::Application::setTitle(QStringLiteral("Zerna"));
    // A table missing at start ends the program before its window is shown.
    auto form1 = ui::Application::createForm<TForm1>(srcstatus::Build::Full);
    if (!form1) return 1;
    form1->show();
    return app.run();
}
