// bulkgrades: grades typed for a group's trainees on one training date.
#include "ui/application.h"
#include "unit1.h"
#include "unit2.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);  // no application title
    // A table missing at start ends the program before its window is shown.
    auto form1 = ui::Application::createForm<TForm1>();
    if (!form1) return 1;
    auto form2 = ui::Application::createForm<TForm2>(TForm2::Variant::Grades);
    if (!form2) return 1;
    form1->setGroupList(form2.get());
    form1->show();
    const int rc = app.run();
    form1.reset();  // its group edit shows the list's data: it goes first
    return rc;
}
