/*
 * Drives the main window through real Qt key and mouse events against the fixture's temporary
 * folders, then checks the message boxes, grid row counts and stored table rows that result.
 * WindowTest points the settings folder into the temporary directory and picks Turkish dialog
 * texts before each test. openBoth shows the window, types both folder texts and presses the open
 * button while a MessageScript records any box. Tests that click a copy button queue their answers
 * on a MessageScript before the click, and read back the boxes it recorded.
 */
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "fixture.h"
#include "testsupport/clicks.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "untmain.h"

namespace {

using testsupport::click;

// Selecting all and deleting first makes the typed text replace the edit's text instead of being
// inserted into it.
void typeFolder(ui::FolderEdit* edit, const QString& text) {
    edit->lineEdit()->selectAll();
    QTest::keyClick(edit->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(edit->lineEdit(), text);
}

}  // namespace

class WindowTest : public FormFolders {
protected:
    void SetUp() override {
        FormFolders::SetUp();
        // Keeps FormStorage's ini file inside the temporary directory, where the placement test
        // reads PersonelFormTransfer.ini back.
        qputenv("COURSETOOLS_SETTINGS_DIR", QByteArray::fromStdString((dir / "settings").string()));
        ui::setDialogLanguage(ui::DialogLanguage::Turkish);
    }
    // Any box shown meanwhile is recorded in `shown` instead of waiting for a person.
    void openBoth(TFrmMain& form, const std::string& right = "C:\\param") {
        // Created before show, so a box raised while the tables open is recorded; `shown` is
        // copied out before the script goes out of scope.
        ui::MessageScript script;
        form.show();
        typeFolder(form.Dir1, QString::fromStdString(yeni));
        typeFolder(form.Dir2, QString::fromStdString(right));
        // Closes every table of both sides, points them at the typed folders and reopens them.
        click(form.Button1);
        shown = script.shown();
    }
    std::vector<ui::Shown> shown;
};

// The browse button opens the folder dialog in the folder the edit names (through the drive
// map; a missing folder opens its nearest existing parent), and the dialog speaks Turkish.
TEST_F(WindowTest, FolderDialogOpensInTheFolderOfTheEdit) {
    // Without the Turkish dialog translations the type column would not read "Klasör" and the
    // check below would fail.
    ASSERT_TRUE(ui::Application::loadTurkishStandardDialogs());
    fs::create_directories(dir / "yeni" / "alt");
    struct Case {
        const char* text;
        fs::path opens;
    } cases[] = {{"C:\\yeni", dir / "yeni"}, {"c:\\YENI\\eksik\\klasor", dir / "yeni"}};
    TFrmMain form;
    form.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        typeFolder(form.Dir1, QString::fromUtf8(c.text));
        QString opened, folderKind;
        // The browse click blocks in the dialog's modal loop, so the checks run from a zero timer
        // that fires inside that loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            opened = dialog->directory().canonicalPath();
            if (auto* model = dialog->findChild<QFileSystemModel*>()) {
                // The file system model fills its columns asynchronously; the wait polls until the
                // type column of "alt" has text. If it times out, folderKind stays empty and the
                // expectation fails.
                const QModelIndex alt =
                    model->index(QString::fromStdString((dir / "yeni" / "alt").string()));
                (void)QTest::qWaitFor(
                    [&] { return !alt.siblingAtColumn(2).data().toString().isEmpty(); });
                folderKind = alt.siblingAtColumn(2).data().toString();
            }
            // Escape cancels the dialog, so the chooser returns nothing and the edit keeps its
            // text.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(form.Dir1->browseButton(), Qt::LeftButton);
        EXPECT_EQ(opened.toStdString(), fs::canonical(c.opens).string());
        EXPECT_EQ(folderKind, QString::fromUtf8("Klasör"));
        EXPECT_EQ(form.Dir1->text(), QString::fromUtf8(c.text)) << "Esc keeps the text";
    }
}

// After No the target folder still has no variant; after Yes it has exactly one.
TEST_F(WindowTest, OnlyYesCopies) {
    struct Case {
        ui::Answer answer;
        std::size_t variants;
    } cases[] = {{ui::Answer::No, 0}, {ui::Answer::Yes, 1}};
    for (const Case& c : cases) {
        // Rebuilds the fixture folders so the second case does not see the variant copied in the
        // first.
        TearDown();
        SetUp();
        TFrmMain form;
        openBoth(form);
        // The streamed text is evaluated only when the assertion fails, that is when shown has an
        // element.
        ASSERT_TRUE(shown.empty()) << shown[0].box.text.toStdString();
        ASSERT_EQ(form.DBGrid1->rowCount(), 1);
        ASSERT_EQ(form.DBGrid2->rowCount(), 1);
        ui::MessageScript script;
        script.answer(c.answer);
        click(form.bthedefaktar);
        ASSERT_EQ(script.shown().size(), 1u);
        const ui::Box& box = script.shown()[0].box;
        EXPECT_EQ(box.caption, "Onay");
        EXPECT_EQ(box.text,
                  "Seçtiğiniz Form, Hedef Dosyalara Kopyalanacaktır.\rİşlemi Onaylıyor musunuz?");
        EXPECT_EQ(box.buttons, (QStringList{"&Evet", "&Hayır"}));
        // Closing the box with Esc must give an answer that is not Yes, so it never copies.
        EXPECT_NE(box.escapeAnswer, ui::Answer::Yes);  // Esc or closing the box: no copy
        EXPECT_EQ(rows(param, "formAlt.DB", {"Ulas"}).size(), c.variants);
        EXPECT_EQ(form.DBGrid4->rowCount(), static_cast<int>(c.variants));
    }
}

// Copies BORDRO's variant to the target, then copies it back. The source ends with two variants of
// form 1, the original with Aktif True and the returned copy with Aktif False, and 3 + 3 = 6 field
// rows.
TEST_F(WindowTest, CopyBackToTheSourceFolder) {
    TFrmMain form;
    openBoth(form);
    ui::MessageScript script;
    script.answer(ui::Answer::Yes);
    script.answer(ui::Answer::Yes);
    click(form.bthedefaktar);
    click(form.kaynakaktar);
    EXPECT_EQ(script.shown()[1].box.text,
              "Seçtiğiniz Form, Kaynak Dosyalara Kopyalanacaktır.\rİşlemi Onaylıyor musunuz?");
    EXPECT_EQ(rows(yeni, "formAlt.DB", {"ULASFORMTOP", "Aktif"}),
              (std::vector<std::string>{"ULASFORMTOP=1 Aktif=True", "ULASFORMTOP=1 Aktif=False"}));
    EXPECT_EQ(rows(yeni, "FrmAlan.DB", {"Ulas"}).size(), 6u);
}

// The left side opens first and stays fully open; the right stops at its first table. A later copy
// answered Yes shows a second box captioned "Hata" and leaves the empty folder untouched.
TEST_F(WindowTest, FolderWithoutTheTablesShowsTheErrorAndWritesNothing) {
    TFrmMain form;
    openBoth(form, "C:\\bos");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].box.kind, ui::BoxKind::Error);
    EXPECT_TRUE(shown[0].box.text.startsWith("Table does not exist."))
        << shown[0].box.text.toStdString();
    EXPECT_TRUE(form.left.allOpen());
    EXPECT_FALSE(form.right.FormTop.active());
    ui::MessageScript script;
    script.answer(ui::Answer::Yes);
    click(form.bthedefaktar);
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[1].box.caption, "Hata");
    EXPECT_TRUE(fs::is_empty(dir / "bos"));
}

// Placement and folder texts are written when the first window closes and come back only when the
// second window is shown.
TEST_F(WindowTest, FoldersAndPlacementAreStoredAndRestored) {
    {
        TFrmMain form;
        openBoth(form);
        // An off-centre position, so restoring cannot be confused with the constructor's centring.
        form.move(123, 77);
        click(form.Button4);
        EXPECT_FALSE(form.isVisible());
    }
    TFrmMain again;
    EXPECT_EQ(again.Dir1->text(),
              "C:\\zerna.win\\personel\\data\\Yeni");  // restored only when shown
    again.show();
    EXPECT_EQ(again.Dir1->text(), QString::fromStdString(yeni));
    EXPECT_EQ(again.Dir2->text(), QString::fromStdString(param));
    EXPECT_EQ(again.pos(), QPoint(123, 77));
    std::ifstream in(dir / "settings" / "PersonelFormTransfer.ini");
    std::string ini((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(ini.find("[TFrmMain]"), std::string::npos);
}
