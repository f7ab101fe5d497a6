// Deridu: converts the money fields of one data folder to new lira, once, after a backup.
// Started by another program with six positional parameters.
#include "ui/application.h"
#include "unitdm.h"
#include "unitmain.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);  // no title: the executable's name stands
    QStringList arguments = QCoreApplication::arguments().mid(1);
    auto form = ui::Application::createForm<TFrmMain>(arguments);
    if (!form) return 1;
    // Its connection needs the alias the main form has just written.
    auto dm = ui::Application::createForm<TDm>();
    if (!dm) return 1;
    form->setDataModule(dm.get());
    form->show();
    return app.run();
}
