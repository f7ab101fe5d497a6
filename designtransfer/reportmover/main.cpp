// reportmover: copies report designs into a staging folder and deletes them there.
#include <QCoreApplication>

#include "dmtransfer.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "unttransfer.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    ui::Application::setTitle(QStringLiteral("Zerna Tanımlı Rapor Transfer Modülü"));
    ui::setDialogLanguage(ui::DialogLanguage::Turkish);
    ui::Application::loadTurkishStandardDialogs();  // its folder dialogs speak Turkish too
    const std::string appDir = ui::toEngine(QCoreApplication::applicationDirPath() + "/");
    auto form = ui::Application::createForm<TfrmTransfer>(appDir);
    if (!form) return 1;
    auto dm = ui::Application::createForm<TDMT>();
    if (!dm) return 1;
    form->setDataModule(dm.get());
    form->show();
    const int result = app.run();
    form.reset();  // the grid goes before the data source it shows
    return result;
}
