// debtsms: lists the trainees with unpaid instalments and queues a payment reminder for each,
// or for one, in the SMS outbox that an outside sender reads.
#include "ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    ui::Application::setTitle(QStringLiteral("Zerna Sms"));
    // A table missing at start ends the program before its window is shown.
    auto form1 = ui::Application::createForm<TForm1>();
    if (!form1) return 1;
    form1->show();
    return app.run();
}
