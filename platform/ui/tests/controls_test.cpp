#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "os/fileio.h"
#include "os/locale.h"
#include "ui/checklistbox.h"
#include "ui/datepicker.h"
#include "ui/formstorage.h"
#include "ui/picture.h"
#include "ui/scale.h"

namespace {

struct LocaleGuard {
    os::Locale saved = os::currentLocale();
    ~LocaleGuard() { os::setCurrentLocale(saved); }
};

void typeInto(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

TEST(DatePicker, ShowsAndReadsTheShortDateFormat) {
    ui::DatePicker picker;
    picker.setDate(QDate(2007, 1, 11));
    EXPECT_EQ(picker.lineEdit()->text(), "11.01.2007");
    EXPECT_EQ(picker.dayNumber(), 39093.0);

    QSignalSpy changed(&picker, &ui::DatePicker::changed);
    picker.lineEdit()->setText("24.03.2007");
    emit picker.lineEdit()->editingFinished();
    EXPECT_EQ(picker.date(), QDate(2007, 3, 24));
    EXPECT_EQ(changed.count(), 1);

    // Text the format cannot read goes back to the date held.
    picker.lineEdit()->setText("2007-03-25");
    emit picker.lineEdit()->editingFinished();
    EXPECT_EQ(picker.date(), QDate(2007, 3, 24));
    EXPECT_EQ(picker.lineEdit()->text(), "24.03.2007");
    EXPECT_EQ(changed.count(), 1);
}

TEST(DatePicker, FollowsTheConfiguredFormat) {
    LocaleGuard guard;
    os::Locale l;
    l.shortDateFormat = "d/M/yy";
    l.dateSeparator = '/';
    os::setCurrentLocale(l);
    ui::DatePicker picker;
    picker.setDate(QDate(2007, 3, 4));
    EXPECT_EQ(picker.text(), "4/3/07");
}

// Typed as a person types into a date box: a click, Ctrl+A, the keys, Enter. Digits alone get
// the separators filled in as they are typed; typed separators, short forms and the configured
// format still work, and keys that are no part of a date are not taken.
TEST(DatePicker, TypedDigitsGetTheSeparatorsFilledIn) {
    struct Case {
        const char* format;
        char separator;
        const char* typed;
        const char* shown;  // in the box before Enter
        QDate date;
    };
    const Case cases[] = {
        {"dd.MM.yyyy", '.', "15012026", "15.01.2026", QDate(2026, 1, 15)},
        {"dd.MM.yyyy", '.', "15.01.2026", "15.01.2026", QDate(2026, 1, 15)},
        {"dd.MM.yyyy", '.', "1.1.2026", "1.1.2026", QDate(2026, 1, 1)},
        {"dd.MM.yyyy", '.', "150126", "15.01.26", QDate(2026, 1, 15)},
        {"dd.MM.yyyy", '.', "1501x2026", "15.01.2026", QDate(2026, 1, 15)},
        {"dd.MM.yyyy", '.', "150120261", "15.01.2026", QDate(2026, 1, 15)},
        {"d/M/yy", '/', "040307", "04/03/07", QDate(2007, 3, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        LocaleGuard guard;
        os::Locale l;
        l.shortDateFormat = c.format;
        l.dateSeparator = c.separator;
        os::setCurrentLocale(l);
        ui::DatePicker picker;
        picker.setDate(QDate(2007, 1, 11));
        picker.show();
        QLineEdit* e = picker.lineEdit();
        QTest::mouseClick(e, Qt::LeftButton);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, QString::fromLatin1(c.typed));
        EXPECT_EQ(e->text(), QString::fromLatin1(c.shown));
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_EQ(picker.date(), c.date);
    }

    // Backspace takes back what was typed, a filled-in separator first.
    ui::DatePicker picker;
    picker.show();
    QLineEdit* e = picker.lineEdit();
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, "1502");
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, "32026");
    EXPECT_EQ(e->text(), "15.03.2026");
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(picker.date(), QDate(2026, 3, 15));
}

TEST(DatePicker, EmptyStateOnlyWhereAllowed) {
    ui::DatePicker picker;
    picker.setDate(QDate(2008, 5, 6));
    picker.clear();
    EXPECT_FALSE(picker.isEmpty()) << "a picker without an empty state always holds a date";
    picker.setAllowEmpty(true);
    picker.clear();
    EXPECT_TRUE(picker.isEmpty());
    EXPECT_EQ(picker.lineEdit()->text(), "");
    EXPECT_EQ(picker.dayNumber(), 0.0);
    picker.lineEdit()->setText("06.05.2008");
    emit picker.lineEdit()->editingFinished();
    EXPECT_EQ(picker.date(), QDate(2008, 5, 6));
    picker.lineEdit()->setText("");
    emit picker.lineEdit()->editingFinished();
    EXPECT_TRUE(picker.isEmpty());
}

TEST(DatePicker, CalendarChoiceSetsTheDate) {
    ui::DatePicker picker;
    picker.showCalendar();
    emit picker.calendar()->clicked(QDate(2010, 2, 1));
    EXPECT_EQ(picker.text(), "01.02.2010");
}

TEST(Edits, TurkishLettersTypedArriveIntact) {
    QLineEdit edit;
    edit.show();
    const QString turkish = QString::fromUtf8("ĞÜŞİÖÇğüşıöç");
    typeInto(&edit, turkish);
    EXPECT_EQ(edit.text(), turkish);
}

TEST(ScaleBy, PositionsSizesAndFontsFollowTheRatio) {
    QWidget window;
    window.resize(620, 349);
    auto* label = new QLabel("x", &window);
    label->setGeometry(10, 21, 100, 15);
    QFont big = label->font();
    big.setPixelSize(16);
    label->setFont(big);
    auto* inner = new QWidget(&window);
    inner->setGeometry(100, 100, 200, 50);
    auto* innerChild = new QLabel("y", inner);
    innerChild->setGeometry(4, 4, 40, 20);

    ui::scaleBy(&window, 1280, 1024);

    EXPECT_EQ(window.size(), QSize(775, 436));
    EXPECT_EQ(label->geometry(), QRect(13, 26, 125, 19));
    EXPECT_EQ(label->font().pixelSize(), 20);
    EXPECT_EQ(inner->geometry(), QRect(125, 125, 250, 63));
    EXPECT_EQ(innerChild->geometry(), QRect(5, 5, 50, 25));
}

TEST(ScaleBy, MulDivRoundsLikeTheSystemCall) {
    EXPECT_EQ(ui::mulDiv(349, 1280, 1024), 436);
    EXPECT_EQ(ui::mulDiv(5, 1, 2), 3);
    EXPECT_EQ(ui::mulDiv(-5, 1, 2), -3);
    EXPECT_EQ(ui::mulDiv(7, 3, 0), -1);
}

struct TempSettings : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override { qputenv("COURSETOOLS_SETTINGS_DIR", dir.path().toUtf8()); }
    void TearDown() override { qunsetenv("COURSETOOLS_SETTINGS_DIR"); }
};

using FormStorageTest = TempSettings;

TEST_F(FormStorageTest, PlacementAndNamedValuesSurviveARestart) {
    QLineEdit folder;
    {
        QWidget window;
        ui::FormStorage fs(&window, "PersonelFormTransfer", "TFrmMain");
        fs.addValue(
            "Dir1.Text", [&] { return folder.text(); },
            [&](const QString& t) { folder.setText(t); });
        window.show();
        window.resize(500, 300);
        window.move(40, 50);
        folder.setText(QString::fromUtf8("C:\\zerna.win\\personel\\data\\Yeni Ş"));
        window.close();
        EXPECT_EQ(fs.filePath(),
                  std::filesystem::path(dir.path().toStdString()) / "PersonelFormTransfer.ini");
    }
    folder.setText("default");
    QWidget again;
    ui::FormStorage fs(&again, "PersonelFormTransfer", "TFrmMain");
    fs.addValue(
        "Dir1.Text", [&] { return folder.text(); }, [&](const QString& t) { folder.setText(t); });
    again.show();
    EXPECT_EQ(folder.text(), QString::fromUtf8("C:\\zerna.win\\personel\\data\\Yeni Ş"));
    EXPECT_EQ(again.size(), QSize(500, 300));
}

TEST_F(FormStorageTest, PositionOnlyKeepsOtherEntriesOfTheFile) {
    const QString path = dir.filePath("RAPTRANSFER.INI");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; kept\r\n[Other]\r\nA=1\r\n[GENEL]\r\nLeft=5\r\nX=keep\r\n");
    }
    QWidget window;
    ui::FormStorage fs(&window, "RAPTRANSFER.INI", "GENEL", ui::FormStorage::Position);
    window.move(70, 80);
    fs.save();
    ui::IniFile ini(path.toStdString());
    EXPECT_EQ(ini.value("genel", "left"), QString::number(window.pos().x()));
    EXPECT_EQ(ini.value("GENEL", "Top"), QString::number(window.pos().y()));
    EXPECT_EQ(ini.value("GENEL", "X"), QString("keep"));
    EXPECT_EQ(ini.value("Other", "A"), QString("1"));
    EXPECT_FALSE(ini.value("GENEL", "Width").has_value());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("; kept\r\n[Other]\r\nA=1\r\n[GENEL]\r\n"));
}

// A crash, a full disk or a failing disk at each I/O point of a save leaves the old file or the
// new one, never a mix; a reported error leaves no new file lying beside it.
TEST_F(FormStorageTest, EveryIoPointOfASaveLeavesTheOldFileOrTheNew) {
    const QString path = dir.filePath("RAPTRANSFER.INI");
    const QByteArray old =
        "; kept\r\n[GENEL]\r\nLeft=5\r\nTop=6\r\nX=" + QByteArray(3000, 'x') + "\r\n";
    auto write = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(old);
    };
    auto read = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    QWidget window;
    ui::FormStorage fs(&window, "RAPTRANSFER.INI", "GENEL", ui::FormStorage::Position);
    window.move(70, 80);
    write();
    fs.save();
    const QByteArray now = read();
    ASSERT_NE(now, old);
    struct Restore {
        ~Restore() { os::useFileSystem(nullptr); }
    } restore;
    os::FaultyFileSystem faulty;
    using F = os::FaultyFileSystem::Fault;
    for (F fault : {F::Crash, F::NoSpace, F::Fail}) {
        int points = 0;
        for (int n = 1; n < 100; ++n) {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at I/O point " +
                         std::to_string(n));
            write();
            faulty.disarm();
            os::useFileSystem(&faulty);
            faulty.arm(fault, n);
            bool reported = false;
            try {
                fs.save();
            } catch (const os::SimulatedCrash&) {
            } catch (const std::runtime_error&) {
                reported = true;
            }
            os::useFileSystem(nullptr);
            if (!faulty.fired()) break;
            ++points;
            const QByteArray after = read();
            EXPECT_TRUE(after == old || after == now) << after.toStdString();
            if (fault != F::Crash) {
                EXPECT_TRUE(reported);
                EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"RAPTRANSFER.INI"});
            }
        }
        // Read, new file, write, rename: all reached through the seam.
        EXPECT_GE(points, 5);
    }
}

TEST(Jpeg, GradientBannerRoundTripsThroughLibjpeg) {
    const QByteArray data = ui::encodeGradientJpeg(64, 8, QColor(0, 0, 255), QColor(255, 255, 255));
    ASSERT_TRUE(data.startsWith("\xff\xd8"));
    const QImage image = ui::decodeJpeg(data);
    ASSERT_EQ(image.size(), QSize(64, 8));
    const QColor left = image.pixelColor(0, 4), right = image.pixelColor(63, 4);
    EXPECT_LT(left.red(), 20);
    EXPECT_GT(left.blue(), 235);
    EXPECT_GT(right.red(), 235);
    EXPECT_LT(image.pixelColor(20, 4).red(), image.pixelColor(40, 4).red());
}

TEST(Jpeg, BrokenFilesGiveAClearError) {
    const QByteArray good = ui::encodeGradientJpeg(16, 16, Qt::red, Qt::yellow);
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"not a JPEG", QByteArray("GIF89a not a jpeg at all")},
        {"cut short", good.left(20)},
    };
    for (const auto& [name, data] : cases) {
        try {
            ui::decodeJpeg(data);
            ADD_FAILURE() << name << ": no error";
        } catch (const ui::PictureError& e) {
            EXPECT_TRUE(QString(e.what()).startsWith("JPEG error")) << name << ": " << e.what();
        }
    }
    EXPECT_THROW(ui::loadJpeg("/nonexistent/banner.jpg"), ui::PictureError);
}

TEST(Jpeg, PictureControlLoadsAFileAndKeepsItsImageOnError) {
    QTemporaryDir dir;
    const QString path = dir.filePath("banner.jpg");
    ui::writeGradientJpeg(path, 32, 4, Qt::darkBlue, Qt::white);
    ui::Picture picture;
    picture.loadJpegFile(path);
    EXPECT_EQ(picture.image().size(), QSize(32, 4));
    QFile broken(dir.filePath("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\xff\xd8\xff garbage");
    broken.close();
    EXPECT_THROW(picture.loadJpegFile(broken.fileName()), ui::PictureError);
    EXPECT_EQ(picture.image().size(), QSize(32, 4));
}

TEST(CheckListBox, TicksByIndexAndBySpace) {
    ui::CheckListBox list;
    list.addItem(QString::fromUtf8("AYŞE YILMAZ"));
    list.addItem("ALI VELI");
    EXPECT_FALSE(list.checked(0));
    list.setChecked(1, true);
    EXPECT_TRUE(list.checked(1));
    list.setCurrentRow(0);
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_TRUE(list.checked(0));
    EXPECT_FALSE(list.checked(5));
    EXPECT_EQ(list.itemText(0), QString::fromUtf8("AYŞE YILMAZ"));
}

// The rows are taller than the text with the dots above its capitals, with room to spare for
// the style's margins, in the list's font as it is now.
TEST(CheckListBox, RowsHoldTheDotsAboveCapitals) {
    ui::CheckListBox list;
    list.addItem(QString::fromUtf8("Ömer Kurt"));
    list.addItem(QString::fromUtf8("İPEK ÜNAL"));
    list.resize(200, 120);
    list.show();
    const QFontMetrics fm(list.font());
    for (int row : {0, 1}) {
        const QRect glyphs = fm.boundingRect(list.itemText(row));
        EXPECT_GT(list.visualItemRect(list.item(row)).height(), glyphs.height() + 2)
            << list.itemText(row).toStdString();
    }
}

}  // namespace
