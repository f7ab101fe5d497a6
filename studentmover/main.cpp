// studentmover: copies one trainee with the ticked kinds of detail rows from one school/year
// folder into another.
#include "ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    ui::Application::setTitle(QStringLiteral("Zerna Kurs"));
    // A root table missing at start ends the program before its window is shown.
    auto form1 = ui::Application::createForm<TForm1>();
    if (!form1) return 1;
    form1->show();
    return app.run();
}
