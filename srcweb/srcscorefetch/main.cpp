// srcscorefetch: stores the SRC exam score of each trainee of an exam date and type, read from
// the results site's exam-result page.
#include "ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    ui::Application::setTitle(QStringLiteral("Zerna"));
    // A table missing at start ends the program before its window is shown.
    auto form1 = ui::Application::createForm<TForm1>();
    if (!form1) return 1;
    form1->show();
    return app.run();
}
