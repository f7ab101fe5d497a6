/*
 * Main window of the conversion. The constructor copies up to six arguments, builds the layout and
 * runs FormCreate, which writes the alias "Deridu" to the catalogue folder. On first show,
 * FormShow checks the parameters, creates the log table if needed, opens the catalogue tables,
 * fills the labels and ends the program when the data folder is already logged. The Çevir button
 * checks the log on disk again, asks for confirmation and runs deridu::Conversion with the form
 * itself as its RunUi; the outcome decides the last message before the window closes.
 * setDataModule must have been called before show.
 */
#include "unitmain.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPalette>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "db/session.h"
#include "os/path.h"
#include "sql/query.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "unitdm.h"

namespace {

// Puts the caption in column 0 and an empty value label in column 1, and returns the value label
// so FormShow can fill it in later.
QLabel* addRow(QGridLayout* grid, int row, const QString& caption) {
    grid->addWidget(new QLabel(caption), row, 0);
    auto* value = new QLabel;
    value->setMinimumWidth(260);
    grid->addWidget(value, row, 1);
    return value;
}

// An unknown type code gives an empty label.
QString dataTypeName(const QString& type) {
    if (type == "1") return "Root";
    if (type == "2") return "Parametre";
    if (type == "3") return "Firma Data";
    return {};
}

// True for C0 control characters and DEL: "\n" (0x0A) counts, while characters above 0x7F do not.
bool hasControlCharacter(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

}  // namespace

TFrmMain::TFrmMain(const QStringList& arguments, QWidget* parent) : QWidget(parent) {
    // Arguments after the sixth are ignored; missing ones stay as empty strings in param_.
    for (int i = 0; i < 6 && i < arguments.size(); ++i) param_[i] = arguments[i];
    setWindowTitle(QStringLiteral(" YTL Çevrim Programı"));

    auto* pnlmain = new QVBoxLayout(this);
    auto* grpbxparametre = new QGroupBox;
    auto* g1 = new QGridLayout(grpbxparametre);
    lblprgismi = addRow(g1, 0, QStringLiteral("Program İsmi :"));
    lblverikalsoru = addRow(g1, 1, QStringLiteral("Veri Klasorü :"));
    lblveritipi = addRow(g1, 2, QStringLiteral("Veri Tipi :"));
    auto* grpbxsorgu = new QGroupBox;
    auto* g2 = new QGridLayout(grpbxsorgu);
    lblfirmaismi = addRow(g2, 0, QStringLiteral("Firma İsmi :"));
    lblyil = addRow(g2, 1, QStringLiteral("Yıl :"));
    lblmesaj = new QLabel;
    QFont bold = lblmesaj->font();
    bold.setBold(true);
    lblmesaj->setFont(bold);
    QPalette red = lblmesaj->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblmesaj->setPalette(red);
    btncevir = new QPushButton(QStringLiteral("Çevir"));
    btniptal = new QPushButton(QStringLiteral("İptal"));
    btncevir->setFlat(true);
    btniptal->setFlat(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btncevir);
    buttons->addWidget(btniptal);
    pnlmain->addWidget(grpbxparametre);
    pnlmain->addWidget(grpbxsorgu);
    pnlmain->addWidget(lblmesaj);
    pnlmain->addLayout(buttons);
    pnlmain->setSizeConstraint(QLayout::SetFixedSize);  // a fixed-size dialog window

    connect(btncevir, &QPushButton::clicked, this, &TFrmMain::btncevirClick);
    connect(btniptal, &QPushButton::clicked, this, &TFrmMain::btniptalClick);

    // An error while the alias is written is shown, and start-up goes on.
    ui::Application::guarded([this] { FormCreate(); });
}

// Passes the data folder, the type and the catalogue folder to the engine, each converted with
// ui::toEngine.
deridu::RunInputs TFrmMain::inputs() const {
    return {ui::toEngine(param_[1]), ui::toEngine(param_[2]), ui::toEngine(param_[3])};
}

// Changes the alias in memory first, so if saveConfigFile throws, the session still points to the
// new folder.
void TFrmMain::SetupAlias(const std::string& alias, const std::string& folder) {
    db::Session& session = db::Session::instance();
    const db::AliasParams params{{"DEFAULT DRIVER", "PARADOX"}, {"PATH", folder}};
    // Memory first: the run uses this catalogue even when the file cannot be saved.
    if (session.isAlias(alias))
        session.modifyAlias(alias, params);
    else
        session.addAlias(alias, "STANDARD", params);
    session.saveConfigFile();
}

// The throw comes before SetupAlias, so an existing alias keeps its previous path.
void TFrmMain::FormCreate() {
    // A folder text that could add a line or a section to the configuration never reaches it.
    if (hasControlCharacter(param_[3]))
        throw db::DatabaseError(
            "The catalogue folder holds control characters; the alias Deridu is not written.");
    SetupAlias("Deridu", ui::toEngine(param_[3]));
}

// A window can be shown again after being hidden; shown_ makes sure FormShow runs only on the
// first show.
void TFrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

// True when a log row's Klasor equals the data folder. Needs dm_ to be set, and open errors go to
// the caller.
bool TFrmMain::folderInLog() {
    // Opened afresh each time: another copy of the program may have logged the folder since the
    // table was opened, and a search of the open table would not see its row.
    db::Table& log = dm_->TblCeviri;
    log.close();
    log.setDatabaseName(ui::toEngine(param_[3]));
    log.open();
    return log.locate("Klasor", db::Value(ui::toEngine(param_[1])));
}

void TFrmMain::FormShow() {
    // The firm name and year are required only for type "3".
    const bool firmData = param_[2] == "3";
    if (param_[0].isEmpty() || param_[1].isEmpty() || param_[2].isEmpty() || param_[3].isEmpty() ||
        (firmData && (param_[4].isEmpty() || param_[5].isEmpty()))) {
        message("Eksik parametre girdiniz !\r\nProgram kapatılıyor...", "Hata");
        requestEnd();
        return;
    }
    // The folder texts are checked before they reach the log key or the SQL text.
    const std::string keyProblem = deridu::folderKeyProblem(param_[1].toStdString());
    // Yields no statement for a catalogue folder it cannot build the SQL from, and that case is
    // refused below.
    const auto createSql = deridu::createLogTableSql(ui::toEngine(param_[3]));
    // The control-character check is repeated here because FormCreate's refusal only showed an
    // error and start-up went on.
    if (!keyProblem.empty() || !createSql || hasControlCharacter(param_[3])) {
        message("Geçersiz parametre girdiniz !\r\nProgram kapatılıyor...", "Hata");
        requestEnd();
        return;
    }
    try {
        const auto& drives = db::Session::instance().config().driveMap();
        const std::string logFile = os::joinWindowsPath(ui::toEngine(param_[3]), "DeriduIslemi.db");
        // The log file's Windows path is resolved through the drive map to a host path before its
        // existence is checked.
        if (!std::filesystem::exists(os::resolvePath(logFile, drives))) {
            db::Query Query1("Query1");
            Query1.setSqlText(*createSql);
            Query1.execSQL();
        }
        // Any password configured for the alias is added before the catalogue tables are opened.
        if (auto password = db::Session::instance().config().tablePassword("Deridu"))
            db::Session::instance().addPassword(*password);
        db::Session::instance().aliasPath("Deridu");  // DBDeridu stays connected
        dm_->TBTablolar.open();
        dm_->TBAlanlar.open();
        lblprgismi->setText(param_[0]);
        lblverikalsoru->setText(param_[1]);
        lblveritipi->setText(dataTypeName(param_[2]));
        lblfirmaismi->setText(param_[4]);
        lblyil->setText(param_[5]);
        // A folder already converted is refused at start, before the user can press Çevir.
        if (folderInLog()) {
            message(
                "Seçili veri klasorüne  YTL çevirme işlemi daha önce uygulanmış !\r\nTekrar "
                "uygulanamaz...\r\n"
                "Program kapatılıyor...",
                "Uyarı");
            requestEnd();
        }
    } catch (...) {
        // The steps after the error are skipped; the window opens all the same.
        ui::Application::showException(std::current_exception());
    }
}

// Returns false for a logged folder and for any answer other than Yes. The warning here has no
// closing line because btncevirClick then shows the failure message with it.
bool TFrmMain::ConfirmAndConvert() {
    // The log is checked again at the press, since another process may have converted the folder
    // after start.
    if (folderInLog()) {
        message(
            "Seçili veri klasorüne  YTL çevirme işlemi daha önce uygulanmış !\r\nTekrar "
            "uygulanamaz...",
            "Uyarı");
        requestEnd();
        return false;
    }
    const ui::Answer answer = ui::messageBox(
        QStringLiteral(" Programa  YTL çevirme işlemi uygulanacak !\r\n Çevirme işlemi sonunda var "
                       "olan verileriniz "
                       "değişime uğrayacak.\r\n Devam etmek istediğinize emin misiniz ?"),
        QStringLiteral("Soru"), ui::Buttons::YesNoCancel);
    if (answer != ui::Answer::Yes) return false;
    // The form serves as the run's RunUi: status text, messages, ending the program and the busy
    // cursor.
    deridu::Conversion run(*dm_, inputs(), *this);
    return run.RunConversion();
}

void TFrmMain::btncevirClick() {
    if (ConfirmAndConvert())
        message("YTL çevirme işlemi başarıyla tamamlandı\r\nProgram kapatılıyor...", "Uyarı");
    else
        message(
            "YTL çevirme işlemi tamamlanamadı !\r\nLütfen tekrar deneyiniz...\r\nProgram "
            "kapatılıyor...",
            "Hata");
    // Closes the window whatever the outcome.
    close();
}

void TFrmMain::btniptalClick() { close(); }

void TFrmMain::setStatus(const std::string& text) {
    lblmesaj->setText(QString::fromStdString(text));
}

void TFrmMain::message(const std::string& text, const std::string& caption) {
    ui::messageBox(QString::fromStdString(text), QString::fromStdString(caption), ui::Buttons::Ok);
}

// The close is deferred, so the handler that asked for it finishes before the window closes.
void TFrmMain::requestEnd() { QTimer::singleShot(0, this, &QWidget::close); }

// Override cursors stack, so each busy call must be paired with a later call that clears it.
void TFrmMain::setBusy(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
