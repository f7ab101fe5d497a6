// traineelist: rebuilds the working trainee tables of the current course folder from every year
// folder of the active school.
#include "ui/application.h"
#include "unit1.h"
#include "unit2.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    ui::Application::setTitle(QStringLiteral("Zerna Zede Dudaririre"));
    // A table missing at start ends the program before its window is shown.
    auto form1 = ui::Application::createForm<TForm1>();
    if (!form1) return 1;
    TForm2 form2;  // created as the program always did; never shown
    form1->show();
    return app.run();
}
