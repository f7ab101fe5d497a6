// studentmover: copies one trainee with the ticked kinds of detail rows from one school/year
// folder into another.
#include <memory>

#include "ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    ui::Application::setTitle(QStringLiteral("Zerna Kurs"));
    std::unique_ptr<TForm1> form1;
    try {
        form1 = std::make_unique<TForm1>();
    } catch (...) {
        // A root table missing at start ends the program before its window is shown.
        ui::Application::showException(std::current_exception());
        return 1;
    }
    form1->show();
    return app.run();
}
