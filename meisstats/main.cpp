// meisstats: counts the trainees registered in a date range for one programme by age band, sex
// and education level, the figures of the MEIS statistics report.
#include "ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    ui::Application::setTitle(QStringLiteral("Meis İstatistik Raporu"));
    // A table missing at start ends the program before its window is shown.
    auto form1 = ui::Application::createForm<TForm1>();
    if (!form1) return 1;
    form1->show();
    return app.run();
}
