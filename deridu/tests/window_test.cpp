/*
 * Drives TFrmMain through its start-up and its two buttons and checks what reaches the screen, the
 * run log, the alias "Deridu", the configuration file and the money table. ui::MessageScript
 * records each box shown and supplies the scripted answer to the question box. Window builds the
 * form, whose constructor already writes the alias, then creates the data module and shows the
 * form, as the program does. closedSoon waits long enough for requestEnd's zero-delay close to
 * run. The cases cover missing and invalid parameters, confirmed, declined and refused runs, a
 * folder logged by another process after start, cancel, and a configuration that cannot be saved.
 */
#include <QApplication>
#include <QTest>
#include <fstream>

#include "db/db.h"
#include "fixture.h"
#include "ui/messages.h"
#include "unitdm.h"
#include "unitmain.h"

namespace {

struct Window {
    // Only the form's constructor runs here: FormCreate writes the alias, but FormShow waits for
    // show().
    explicit Window(const QStringList& args) : form(args) {}
    // Start-up as the program does it: the form (create handler), the data module, then show.
    void show() {
        // The data module comes after the form because TDm's constructor needs the alias "Deridu"
        // that the form has just written.
        dm = std::make_unique<TDm>();
        form.setDataModule(dm.get());
        form.show();
        // Lets the show event run FormShow, so its boxes and labels are in place before the test
        // checks them.
        QApplication::processEvents();
    }
    // requestEnd posts the close through QTimer::singleShot(0), so the form is still visible until
    // the event loop runs; the wait gives it that chance, and the result is true once the form is
    // hidden.
    bool closedSoon() {
        QTest::qWait(20);
        return !form.isVisible();
    }
    // Declared before dm, so dm is destroyed first when the Window ends.
    TFrmMain form;
    std::unique_ptr<TDm> dm;
};

// Turns each shown box into "caption: text", in the order shown, so a whole sequence of boxes
// compares with one vector.
std::vector<std::string> texts(const ui::MessageScript& s) {
    std::vector<std::string> out;
    for (const auto& shown : s.shown())
        out.push_back(shown.box.caption.toStdString() + ": " + shown.box.text.toStdString());
    return out;
}

}  // namespace

class WindowTest : public DeriduTest {
protected:
    // The six parameters in the program's order: program name, data folder, type, catalogue
    // folder, firm name, year. The default type "3" is the one that also needs the last two.
    QStringList args(const QString& type = "3") {
        return {"Zerna Muhasebe",
                QString::fromStdString(veri),
                type,
                QString::fromStdString(katalog),
                "Demo Ltd",
                "2005"};
    }
    // Reads the saved configuration file whole; a file that cannot be opened gives an empty
    // string.
    std::string configText() {
        std::ifstream in(dir / "coursetools.ini");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(WindowTest, MissingParametersEndTheProgramAfterWritingTheAlias) {
    struct Case {
        QStringList args;
    } cases[] = {
        {{}}, {{"P", QString::fromStdString(veri), "3", QString::fromStdString(katalog), "Firma"}}};
    for (const Case& c : cases) {
        ui::MessageScript script;
        Window w(c.args);
        w.show();
        EXPECT_EQ(texts(script),
                  (std::vector<std::string>{
                      "Hata: Eksik parametre girdiniz !\r\nProgram kapatılıyor..."}));
        EXPECT_TRUE(w.closedSoon());
        // FormShow stops at the parameter check, before the SQL that would create the log table.
        EXPECT_FALSE(fs::exists(dir / "katalog" / "DeriduIslemi.db"));
        // The alias is written even with parameters missing: it points to the catalogue when a
        // fourth parameter was given, and to an empty path otherwise.
        EXPECT_EQ(db::Session::instance().aliasPath("Deridu"), c.args.size() > 3 ? katalog : "");
        EXPECT_NE(configText().find("[Alias Deridu]"), std::string::npos);
    }
}

// Type "1" does not need the firm name and year, but they are still shown when given.
TEST_F(WindowTest, ShowsTheParametersAndCreatesTheLogTable) {
    ui::MessageScript script;
    Window w(args("1"));
    w.show();
    EXPECT_TRUE(script.shown().empty());
    EXPECT_EQ(w.form.lblprgismi->text(), "Zerna Muhasebe");
    EXPECT_EQ(w.form.lblveritipi->text(), "Root");
    EXPECT_EQ(w.form.lblfirmaismi->text(), "Demo Ltd");
    EXPECT_EQ(w.form.lblyil->text(), "2005");
    // The log table did not exist before, so FormShow created it.
    EXPECT_TRUE(fs::exists(dir / "katalog" / "DeriduIslemi.db"));
    EXPECT_TRUE(w.form.isVisible());
}

TEST_F(WindowTest, ConfirmedRunConvertsAndEnds) {
    {
        ui::MessageScript script;
        script.answer(ui::Answer::Yes);
        Window w(args());
        w.show();
        // The press runs ConfirmAndConvert: the first box is the question, the last is the success
        // message.
        QTest::mouseClick(w.form.btncevir, Qt::LeftButton);
        EXPECT_EQ(texts(script).back(),
                  "Uyarı: YTL çevirme işlemi başarıyla tamamlandı\r\nProgram kapatılıyor...");
        EXPECT_EQ(script.shown()[0].box.caption, "Soru");
        // The money value is divided by one million: 2345678900.0 before becomes 2345.6789 after.
        EXPECT_EQ(column("CARI.DB", "TUTAR")[0], 2345.6789);
        EXPECT_TRUE(w.closedSoon());
    }

    // The next start refuses the folder.
    ui::MessageScript again;
    // The run logged the data folder, so this start warns, with the closing line, and ends the
    // program.
    Window w2(args());
    w2.show();
    EXPECT_EQ(texts(again),
              (std::vector<std::string>{
                  "Uyarı: Seçili veri klasorüne  YTL çevirme işlemi daha önce uygulanmış "
                  "!\r\nTekrar uygulanamaz...\r\nProgram kapatılıyor..."}));
    EXPECT_TRUE(w2.closedSoon());
}

TEST_F(WindowTest, AnswersOtherThanYesChangeNothing) {
    // Both answers make ConfirmAndConvert return false before the conversion starts, so no log row
    // is written and the value stays undivided.
    for (ui::Answer a : {ui::Answer::No, ui::Answer::Cancel}) {
        ui::MessageScript script;
        script.answer(a);
        Window w(args());
        w.show();
        QTest::mouseClick(w.form.btncevir, Qt::LeftButton);
        EXPECT_EQ(texts(script).back(),
                  "Hata: YTL çevirme işlemi tamamlanamadı !\r\nLütfen tekrar "
                  "deneyiniz...\r\nProgram kapatılıyor...");
        EXPECT_TRUE(logRows().empty());
        EXPECT_EQ(column("CARI.DB", "TUTAR")[0], 2345678900.0);
        EXPECT_TRUE(w.closedSoon());
    }
}

TEST_F(WindowTest, FolderLoggedSinceStartIsRefusedAtThePress) {
    ui::MessageScript script;
    Window w(args());
    w.show();
    {
        // A separate table writes the row and is closed at the end of this block, before the
        // press.
        db::Table log;
        log.setTableName(katalog + "\\DeriduIslemi.db");
        log.open();
        log.append();
        log.fieldByName("Klasor").setAsString(veri);
        log.post();
    }
    QTest::mouseClick(w.form.btncevir, Qt::LeftButton);
    // Two boxes: the warning from ConfirmAndConvert without the closing line, then the failure
    // message from btncevirClick.
    EXPECT_EQ(texts(script),
              (std::vector<std::string>{"Uyarı: Seçili veri klasorüne  YTL çevirme işlemi daha "
                                        "önce uygulanmış !\r\nTekrar uygulanamaz...",
                                        "Hata: YTL çevirme işlemi tamamlanamadı !\r\nLütfen tekrar "
                                        "deneyiniz...\r\nProgram kapatılıyor..."}));
    EXPECT_EQ(column("CARI.DB", "TUTAR")[0], 2345678900.0);
}

// Another copy of the program converts the same folder while this window is open: the press
// reads the log as it is on disk now, so the money fields are divided once, not twice.
TEST_F(WindowTest, FolderConvertedByAnotherProcessSinceStartIsRefusedAtThePress) {
    ui::MessageScript script;
    script.answer(ui::Answer::Yes);
    Window w(args());
    w.show();
    ASSERT_TRUE(script.shown().empty());
    // The fixture's second process converts the folder and logs it while this window stays open.
    ASSERT_EQ(convertInAnotherProcess(), 0);
    QTest::mouseClick(w.form.btncevir, Qt::LeftButton);
    EXPECT_EQ(texts(script),
              (std::vector<std::string>{"Uyarı: Seçili veri klasorüne  YTL çevirme işlemi daha "
                                        "önce uygulanmış !\r\nTekrar uygulanamaz...",
                                        "Hata: YTL çevirme işlemi tamamlanamadı !\r\nLütfen tekrar "
                                        "deneyiniz...\r\nProgram kapatılıyor..."}));
    // Divided once only: 2345678900.0 became 2345.6789 in the other process, and the press did not
    // divide it again.
    EXPECT_EQ(column("CARI.DB", "TUTAR")[0], 2345.6789);
    EXPECT_EQ(logRows().size(), 1u);
    EXPECT_TRUE(w.closedSoon());
}

TEST_F(WindowTest, CancelEndsWithoutAWord) {
    ui::MessageScript script;
    Window w(args());
    w.show();
    // The cancel button only closes the form.
    QTest::mouseClick(w.form.btniptal, Qt::LeftButton);
    EXPECT_TRUE(script.shown().empty());
    EXPECT_TRUE(w.closedSoon());
}

// A catalogue folder that could add a line to the configuration never reaches it, nor the SQL.
TEST_F(WindowTest, CatalogueFolderWithControlCharactersIsRefused) {
    ui::MessageScript script;
    QStringList a = args();
    // A newline followed by a section header and a path inside the catalogue parameter.
    a[3] = QString::fromStdString(katalog) + "\n[Alias ZRNKURS001]\nPATH=C:\\";
    Window w(a);
    w.show();
    // FormCreate throws before SetupAlias, so no such section reaches the file.
    EXPECT_EQ(configText().find("ZRNKURS001"), std::string::npos);
    EXPECT_EQ(db::Session::instance().aliasPath("Deridu"), katalog);
    // The last box is FormShow's refusal, which checks the catalogue parameter for control
    // characters too.
    EXPECT_EQ(texts(script).back(),
              "Hata: Geçersiz parametre girdiniz !\r\nProgram kapatılıyor...");
    EXPECT_TRUE(w.closedSoon());
}

// The alias is set in memory first: a configuration that cannot be saved still leaves the run
// on the catalogue it was given.
TEST_F(WindowTest, AliasHoldsInMemoryWhenTheConfigurationCannotBeSaved) {
    // The configuration's file path is a folder, so saving it fails, while the alias starts out on
    // another folder.
    fs::create_directories(dir / "other");
    db::Config c(dir / "ini-is-a-folder");
    fs::create_directories(dir / "ini-is-a-folder");
    c.setDrive('D', dir);
    c.addAlias("Deridu", "STANDARD", {{"PATH", "D:\\other"}});
    db::Session::instance().setConfig(c);
    ui::MessageScript script;
    Window w(args());
    // Only the constructor runs here, with no show; the one box is the save error that
    // ui::Application::guarded showed.
    EXPECT_EQ(script.shown().size(), 1u);  // the framework's error box
    // The alias was already changed in memory before the failing save.
    EXPECT_EQ(db::Session::instance().aliasPath("Deridu"), katalog);
}
