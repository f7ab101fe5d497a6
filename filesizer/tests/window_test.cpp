#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "ui/application.h"
#include "untmain.h"

namespace fs = std::filesystem;

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Descriptors open on the copy's files. The window system opens others (fonts, event fds)
// whenever it likes, so a plain count would be flaky.
int openCopyFiles(const fs::path& dir) {
    const std::string prefix = fs::canonical(dir).string() + "/";
    int n = 0;
    for (auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string t = fs::read_symlink(e.path(), ec).string();
        if (!ec && (t == "/dev/full" || t.rfind(prefix, 0) == 0)) ++n;
    }
    return n;
}

struct WindowFixture : ::testing::Test {
    fs::path dir;
    fs::path source, target;
    TFrmMain form;

    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "filesizer_window_XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        source = dir / "eski dosya.dat";  // a blank in the name
        target = dir / "yeni dosya.dat";
        std::string data(10240 + 500, '\0');
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
        std::ofstream(source, std::ios::binary).write(data.data(), data.size());
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void TearDown() override { fs::remove_all(dir); }

    // Picks both names with the browse buttons, as a user would.
    void browseNames() {
        form.Fe1->setChooser([&](const QString&) { return QString::fromStdString(source); });
        form.Fe2->setChooser([&](const QString&) { return QString::fromStdString(target); });
        form.Fe1->browseButton()->click();
        form.Fe2->browseButton()->click();
    }
    std::uintmax_t targetSize() const { return fs::exists(target) ? fs::file_size(target) : 0; }
};

TEST_F(WindowFixture, StartsIdleWithItsControls) {
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Dosya Boyu Düzeltme İşlemi"));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "fixed size";
    EXPECT_FALSE(form.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.BtOk->text(), "Tamam");
    EXPECT_TRUE(form.BtOk->isDefault());
    EXPECT_EQ(form.BtCancel->text(), QString::fromUtf8("&Vazgeç"));
    EXPECT_EQ(form.Lb1->text(), "-");
    EXPECT_EQ(form.Pb1->position(), 0);
    EXPECT_EQ(form.CeSize->text(), "") << "0 shows as an empty box";
    EXPECT_EQ(form.Fe1->text(), "");
    EXPECT_EQ(form.Fe2->text(), "");
}

// The file dialog behind the browse button shows Qt's Turkish texts, as main loads them.
TEST_F(WindowFixture, FileDialogSpeaksTurkish) {
    ASSERT_TRUE(ui::Application::loadTurkishStandardDialogs())
        << "Qt's Turkish translations are not installed";
    QStringList buttons;
    QString openLabel;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        openLabel = dialog->labelText(QFileDialog::Accept);
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(form.Fe1->browseButton(), Qt::LeftButton);
    EXPECT_EQ(openLabel, QString::fromUtf8("Aç"));
    EXPECT_TRUE(buttons.contains(QString::fromUtf8("İptal"))) << buttons.join(", ").toStdString();
    EXPECT_EQ(form.Fe1->text(), "") << "Esc leaves the name as it was";
}

// What the dialog lists is Turkish too: the file-type filter and the kind of a folder.
TEST_F(WindowFixture, FileDialogNamesTheFilterAndFolderKindInTurkish) {
    ASSERT_TRUE(ui::Application::loadTurkishStandardDialogs());
    fs::create_directory(dir / "alt");
    form.Fe1->lineEdit()->setText(QString::fromStdString(source.string()));
    QString filter, folderKind;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo"))
            filter = types->currentText();
        auto* list = dialog->findChild<QTreeView*>("treeView");
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (list && model) {
            const QModelIndex alt = model->index(QString::fromStdString((dir / "alt").string()));
            (void)QTest::qWaitFor(
                [&] { return !alt.siblingAtColumn(2).data().toString().isEmpty(); });
            folderKind = alt.siblingAtColumn(2).data().toString();
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(form.Fe1->browseButton(), Qt::LeftButton);
    EXPECT_EQ(filter, QString::fromUtf8("Tüm Dosyalar (*)"));
    EXPECT_EQ(folderKind, QString::fromUtf8("Klasör"));
}

TEST_F(WindowFixture, BrowsedNamesWithBlanksCopyUpToTheWantedSize) {
    browseNames();
    EXPECT_EQ(form.Fe1->text().toStdString(), source.string()) << "plain path, no quotes";
    form.CeSize->setValue(2048);
    EXPECT_EQ(form.CeSize->text(), "2.048");
    form.BtOk->click();
    EXPECT_EQ(targetSize(), 2048u);
    EXPECT_EQ(form.Lb1->text(), "2048");
    EXPECT_EQ(form.Pb1->position(), 100);
    EXPECT_TRUE(form.BtOk->isEnabled());
}

TEST_F(WindowFixture, EnterInTheSizeEditStartsTheCopy) {
    browseNames();
    form.CeSize->setFocus();
    QTest::keyClicks(form.CeSize, "4096");  // read while still being typed
    QTest::keyClick(form.CeSize, Qt::Key_Return);
    EXPECT_EQ(targetSize(), 4096u);
    EXPECT_EQ(form.Lb1->text(), "4096");
}

TEST_F(WindowFixture, ZeroSizeCopiesOneRecordAndLeavesTheFigures) {
    browseNames();
    form.BtOk->click();
    EXPECT_EQ(targetSize(), 1024u);
    EXPECT_EQ(form.Lb1->text(), "-");
    EXPECT_EQ(form.Pb1->position(), 0);
}

// The label shows only records that reached the new file: after a failure at the first
// record it keeps the count of the copy before.
TEST_F(WindowFixture, WriteFailureAtTheFirstRecordKeepsTheEarlierFigures) {
    browseNames();
    form.CeSize->setValue(2048);
    form.BtOk->click();
    ASSERT_EQ(form.Lb1->text(), "2048");
    form.Fe2->setText("/dev/full");
    form.CeSize->setValue(-1);
    form.BtOk->click();
    EXPECT_EQ(form.Lb1->text(), "2048");
    EXPECT_EQ(form.Pb1->position(), 0);
    EXPECT_TRUE(form.BtOk->isEnabled());
    EXPECT_EQ(openCopyFiles(dir), 0);
}

TEST_F(WindowFixture, BlankNewNameDoesNothing) {
    browseNames();
    form.Fe2->setText("   ");
    form.CeSize->setValue(2048);
    form.BtOk->click();
    EXPECT_TRUE(form.BtOk->isEnabled());
    EXPECT_EQ(form.Lb1->text(), "-");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(WindowFixture, DuringTheCopyOkIsDisabledAndANewSizeApplies) {
    browseNames();
    form.CeSize->setValue(-1);  // every record, unless changed
    bool okWasEnabled = true;
    // Runs inside the copy, after its first record, like a user's edit.
    QTimer::singleShot(0, [&] {
        okWasEnabled = form.BtOk->isEnabled();
        QTest::keyClick(form.CeSize, Qt::Key_Return);  // a second copy must not start
        form.CeSize->setValue(3072);
    });
    form.BtOk->click();
    EXPECT_FALSE(okWasEnabled);
    EXPECT_EQ(targetSize(), 3072u);
    EXPECT_EQ(form.Lb1->text(), "3072");
    EXPECT_TRUE(form.BtOk->isEnabled());
}

// Waiting messages run after every record: a message posted by one run is served by the
// run after the next record, so a size typed then stops the copy there.
TEST_F(WindowFixture, MessagesRunAfterEveryRecord) {
    browseNames();
    form.CeSize->setValue(-1);
    int runs = 0;
    std::function<void()> countRun = [&] {
        if (++runs == 2)
            form.CeSize->setValue(2048);
        else
            QMetaObject::invokeMethod(&form, countRun, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&form, countRun, Qt::QueuedConnection);
    form.BtOk->click();
    QCoreApplication::processEvents();  // nothing of this test stays queued
    EXPECT_EQ(targetSize(), 2048u);
}

TEST_F(WindowFixture, ClosingDuringTheCopyLetsItFinishWithFilesClosed) {
    browseNames();
    form.CeSize->setValue(-1);
    bool closedMidCopy = false;
    QTimer::singleShot(0, [&] {
        QTest::keyClick(form.CeSize, Qt::Key_Escape);
        closedMidCopy = !form.isVisible() && !form.BtOk->isEnabled();
    });
    form.BtOk->click();
    EXPECT_TRUE(closedMidCopy);
    EXPECT_EQ(targetSize(), 10240u);
    EXPECT_EQ(openCopyFiles(dir), 0);
}

// In the running program, closing the window mid-copy ends the message loop only once
// the copy has run to its end.
TEST_F(WindowFixture, ClosingDuringTheCopyEndsTheProgramAfterIt) {
    browseNames();
    form.CeSize->setValue(-1);
    bool copyReturned = false;
    QTimer::singleShot(0, &form, [&] {
        QTimer::singleShot(0, &form, [&] { form.BtCancel->click(); });
        form.BtOk->click();
        copyReturned = true;
    });
    QTimer safety;
    safety.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&safety, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    safety.start(10000);
    QCoreApplication::exec();
    EXPECT_FALSE(timedOut) << "the program went on after the copy";
    EXPECT_TRUE(copyReturned);
    EXPECT_EQ(targetSize(), 10240u);
}

}  // namespace
