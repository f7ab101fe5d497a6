// bulkprogram: appends a new programme row for every ticked trainee of a group and date.
#include "ui/application.h"
#include "unit1.h"
#include "unit2.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);  // no application title
    // A table missing at start ends the program before its window is shown.
    auto form1 = ui::Application::createForm<TForm1>();
    if (!form1) return 1;
    auto form2 =
        ui::Application::createForm<TForm2>(TForm2::Variant::Program, form1->groupListTargets());
    if (!form2) return 1;
    form1->setGroupList(form2.get());
    form1->show();
    const int rc = app.run();
    form2.reset();  // it fills the main window's fields: it goes first
    return rc;
}
