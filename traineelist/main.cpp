// traineelist: rebuilds the working trainee tables of the current course folder from every year
// folder of the active school.
#include <memory>

#include "ui/application.h"
#include "unit1.h"
#include "unit2.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    ui::Application::setTitle(QStringLiteral("Zerna Zede Dudaririre"));
    std::unique_ptr<TForm1> form1;
    try {
        form1 = std::make_unique<TForm1>();
    } catch (...) {
        // A table missing at start ends the program before its window is shown.
        ui::Application::showException(std::current_exception());
        return 1;
    }
    TForm2 form2;  // created as the program always did; never shown
    form1->show();
    return app.run();
}
