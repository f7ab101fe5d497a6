// formmover: copies one form-design variant with its fields and formulas between two folders.
#include "ui/application.h"
#include "ui/messages.h"
#include "untmain.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    ui::Application::setTitle(QStringLiteral("Tanımlı Form Transfer Modülü"));
    ui::setDialogLanguage(ui::DialogLanguage::Turkish);
    ui::Application::loadTurkishStandardDialogs();  // its folder dialogs speak Turkish too
    auto form = ui::Application::createForm<TFrmMain>();
    if (!form) return 1;
    form->show();
    return app.run();
}
