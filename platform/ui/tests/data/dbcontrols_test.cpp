#include "ui/data/dbcontrols.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "db/db.h"
#include "os/cp1254.h"
#include "paradox/table.h"
#include "testsupport/clicks.h"
#include "testsupport/dropdown.h"
#include "ui/application.h"
#include "ui/data/dbgrid.h"
#include "ui/data/dblookupcombobox.h"
#include "ui/messages.h"

namespace fs = std::filesystem;

namespace {

using testsupport::kFocus;

void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
    QApplication::processEvents();  // the editor's Enter commits through a queued call
}

// Types text with key events carrying it (works for letters outside ASCII).
void type(QWidget* w, const QString& text) {
    for (QChar c : text) key(w, 0, Qt::NoModifier, QString(c));
}

// A programme table (key, trainee, date, grade) and a code list, in a folder per test.
class DataControls : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("uitest_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        using P = paradox::FieldType;
        paradox::Table::create(dir / "PRG.DB",
                               {{"ULAS", P::AutoInc, 0},
                                {"ULASKURSIYER", P::Long, 0},
                                {"TARIH", P::Date, 0},
                                {"PUAN", P::Short, 0}},
                               1);
        paradox::Table::create(
            dir / "KODALT.DB",
            {{"ULAS", P::AutoInc, 0}, {"KODU", P::Alpha, 5}, {"ACIKLAMA", P::Alpha, 50}}, 1);
        prg.setName("tprg");
        open(prg, "PRG.DB");
        for (auto [date, grade] : {std::pair{39093.0, 70}, {39094.0, 80}, {39095.0, 90}}) {
            prg.append();
            prg.fieldByName("ULASKURSIYER").setAsInteger(7);
            prg.fieldByName("TARIH").setAsDateTime(date);
            prg.fieldByName("PUAN").setAsInteger(grade);
            prg.post();
        }
        prg.first();
        source.setDataSet(&prg);
    }
    void TearDown() override {
        source.setDataSet(nullptr);
        prg.close();
        fs::remove_all(dir);
    }
    void open(db::Table& t, const char* file) {
        t.setTableName((dir / file).string());
        t.open();
    }
    // A grid over the table showing date and grade, shown and focused.
    void makeGrid(ui::DbGrid& grid) {
        grid.setColumns({{"TARIH", "", -1, Qt::AlignLeft}, {"PUAN", "", -1, Qt::AlignRight}});
        grid.setDataSource(&source);
        grid.resize(300, 200);
        grid.show();
        grid.setFocus();
    }
    std::vector<std::int64_t> storedGrades() {
        db::Table t;
        open(t, "PRG.DB");
        std::vector<std::int64_t> out;
        for (t.first(); !t.eof(); t.next()) out.push_back(t.fieldByName("PUAN").asInteger());
        return out;
    }
    QLineEdit* editorOf(ui::DbGrid& grid) { return grid.cellEditor(); }
    // Typing into a grid: the first key opens the cell editor, which takes the rest.
    void typeInGrid(ui::DbGrid& grid, const QString& text) {
        for (QChar c : text) {
            QWidget* target = grid.cellEditor() ? static_cast<QWidget*>(grid.cellEditor()) : &grid;
            key(target, 0, Qt::NoModifier, QString(c));
        }
    }
    // Puts the three rows of SetUp back after a deletion.
    void resetRows() {
        for (prg.first(); !prg.isEmpty();) prg.remove();
        for (auto [date, grade] : {std::pair{39093.0, 70}, {39094.0, 80}, {39095.0, 90}}) {
            prg.append();
            prg.fieldByName("TARIH").setAsDateTime(date);
            prg.fieldByName("PUAN").setAsInteger(grade);
            prg.post();
        }
        prg.first();
    }

    fs::path dir;
    db::Table prg;
    db::DataSource source;
};

TEST_F(DataControls, GridShowsFieldsAndFollowsTheCurrentRow) {
    ui::DbGrid grid;
    makeGrid(grid);
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "TARIH");
    EXPECT_EQ(grid.cellText(0, 0), "11.01.2007");
    EXPECT_EQ(grid.cellText(2, 1), "90");
    prg.last();
    EXPECT_EQ(grid.currentIndex().row(), 2);
    // Moving in the grid moves the dataset.
    grid.setCurrentIndex(grid.model()->index(1, 0));
    EXPECT_EQ(prg.recNo(), 2);
    key(&grid, Qt::Key_Up);
    EXPECT_EQ(prg.recNo(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 0);
}

// A data source destroyed before the controls linked to it leaves them unlinked and empty,
// quietly (a window being closed is not called back); repainting and destroying them later
// touches nothing of it.
TEST_F(DataControls, ControlsOutliveTheirDataSource) {
    ui::DbGrid grid;
    ui::DbText text;
    ui::DbEdit edit;
    ui::DbLookupComboBox box;
    QSignalSpy boxChanged(&box, &QComboBox::currentIndexChanged);
    QSignalSpy editChanged(&edit, &QLineEdit::textChanged);
    {
        db::DataSource going(&prg);
        grid.setColumns({{"TARIH", "", -1, Qt::AlignLeft}, {"PUAN", "", -1, Qt::AlignRight}});
        grid.setDataSource(&going);
        grid.resize(300, 200);
        grid.show();
        text.setDataSource(&going);
        text.setDataField("PUAN");
        edit.setDataSource(&going);
        edit.setDataField("PUAN");
        box.setListSource(&going);
        box.setListField("PUAN");
        ASSERT_EQ(grid.rowCount(), 3);
        ASSERT_EQ(text.text(), "70");
        ASSERT_EQ(edit.text(), "70");
        ASSERT_EQ(box.count(), 3);
        boxChanged.clear();
        editChanged.clear();
    }
    EXPECT_EQ(grid.dataSource(), nullptr);
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(text.text(), "");
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(boxChanged.count(), 0);
    EXPECT_EQ(editChanged.count(), 0);
    grid.repaint();
    prg.last();  // the dataset goes on without them
    QApplication::processEvents();
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(text.text(), "");
}

TEST_F(DataControls, CtrlDeleteAsksOrNot) {
    struct Case {
        const char* name;
        bool confirm;
        bool readOnly;
        ui::Answer answer;
        std::size_t boxes;
        std::vector<std::int64_t> left;
    };
    const Case cases[] = {
        {"question, OK", true, false, ui::Answer::Ok, 1, {70, 90}},
        {"question, Cancel", true, false, ui::Answer::Cancel, 1, {70, 80, 90}},
        {"no question", false, false, ui::Answer::None, 0, {70, 90}},
        {"read-only grid", true, true, ui::Answer::None, 0, {70, 80, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::DbGrid grid;
        makeGrid(grid);
        grid.setConfirmDelete(c.confirm);
        grid.setGridReadOnly(c.readOnly);
        prg.setRecNo(2);
        ui::MessageScript script;
        if (c.answer != ui::Answer::None) script.answer(c.answer);
        key(&grid, Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(script.shown().size(), c.boxes);
        if (c.boxes) {
            const ui::Box& b = script.shown()[0].box;
            EXPECT_EQ(b.caption, "Confirm");
            EXPECT_EQ(b.text, "Delete record?");
            EXPECT_EQ(b.buttons, (QStringList{"OK", "Cancel"}));
        }
        EXPECT_EQ(storedGrades(), c.left);
        EXPECT_EQ(grid.rowCount(), int(c.left.size()));
        resetRows();
    }
}

TEST_F(DataControls, ValueTheFieldRefusesIsShownAndTheRowStaysOpen) {
    struct Case {
        int column;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {1, "abc", "'abc' is not a valid integer value for field 'PUAN'"},
        {0, "32.13.2007", "'32.13.2007' is not a valid date."},
        {1, "99999",
         "99999 is not a valid value for field 'PUAN'. The allowed range is -32768 to 32767."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::DbGrid grid;
        makeGrid(grid);
        grid.setCurrentIndex(grid.model()->index(0, c.column));
        ui::MessageScript script;
        typeInGrid(grid, c.typed);
        QLineEdit* editor = editorOf(grid);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), c.typed);
        key(editor, Qt::Key_Return);
        ASSERT_EQ(script.shown().size(), 1u);
        // The framework's text, without the dataset's name before it.
        EXPECT_EQ(script.shown()[0].box.text, QString::fromLatin1(c.message));
        EXPECT_EQ(script.shown()[0].box.kind, ui::BoxKind::Error);
        EXPECT_TRUE(grid.editorOpen()) << "the editor stays open for correction";
        // Moving away is refused as well.
        key(editor, Qt::Key_Down);
        EXPECT_EQ(prg.recNo(), 1);
        // Esc drops the typing, a second Esc the row.
        key(editor, Qt::Key_Escape);
        EXPECT_FALSE(grid.editorOpen());
        key(&grid, Qt::Key_Escape);
        EXPECT_EQ(prg.state(), db::dsBrowse);
        EXPECT_EQ(storedGrades(), (std::vector<std::int64_t>{70, 80, 90}));
    }
}

// A person clicks a grade and types at once: every key reaches the cell's editor, whether the
// click made the cell current or it was current already, and whatever the pauses between keys.
// Keys go where the application sends them (the focus), as a keyboard's do.
TEST_F(DataControls, KeysTypedAfterAClickReachTheEditor) {
    struct Case {
        const char* name;
        int currentBefore;  // row of the grade cell made current by an earlier click
        const char* typed;
        int pauseAfter;  // keys typed before a pause longer than a double click; -1: none
        std::vector<std::int64_t> stored;
    };
    const int longPause = QApplication::doubleClickInterval() + 100;
    const Case cases[] = {
        {"another cell", 0, "85", -1, {70, 85, 90}},
        {"the current cell", 1, "85", -1, {70, 85, 90}},
        {"the current cell, five keys", 1, "12345", -1, {70, 12345, 90}},
        {"the current cell, a pause after the first key", 1, "85", 1, {70, 85, 90}},
        {"the current cell, typed once the click opened the editor", 1, "85", 0, {70, 85, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::DbGrid grid;
        makeGrid(grid);
        grid.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        ui::MessageScript script;
        testsupport::clickRow(&grid, c.currentBefore, 1);
        QTest::qWait(longPause);  // the earlier click, not half of a double click

        testsupport::clickRow(&grid, 1, 1);
        const QString typed = QString::fromLatin1(c.typed);
        const int split = c.pauseAfter < 0 ? int(typed.size()) : c.pauseAfter;
        QTest::keyClicks(kFocus, typed.left(split));
        if (c.pauseAfter >= 0) QTest::qWait(longPause);
        QTest::keyClicks(kFocus, typed.mid(split));
        ASSERT_NE(grid.cellEditor(), nullptr);
        EXPECT_EQ(grid.cellEditor()->text(), typed);
        QTest::qWait(longPause);  // nothing opened later replaces what was typed
        ASSERT_NE(grid.cellEditor(), nullptr);
        EXPECT_EQ(grid.cellEditor()->text(), typed);

        testsupport::clickRow(&grid, 2, 1);  // the row is left and written
        EXPECT_EQ(storedGrades(), c.stored);
        EXPECT_TRUE(script.shown().empty());
        resetRows();
    }
}

// A click on another control while the field refuses the typed text: the text is refused with
// the framework's message and the click does nothing else; the row stays open for correction.
TEST_F(DataControls, AClickElsewhereIsRefusedWhileTheTypedTextIsRefused) {
    ui::MessageScript script;  // outlives the window: closing it may show a refusal
    QWidget window;
    ui::DbGrid* grid = new ui::DbGrid(&window);
    grid->setColumns({{"TARIH", "", -1, Qt::AlignLeft}, {"PUAN", "", -1, Qt::AlignRight}});
    grid->setDataSource(&source);
    grid->setGeometry(0, 0, 300, 200);
    auto* button = new QPushButton("Bul", &window);
    button->setGeometry(0, 210, 100, 30);
    QSignalSpy pressed(button, &QPushButton::clicked);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    testsupport::clickRow(grid, 0, 1);
    QTest::keyClicks(kFocus, "abc");
    QTest::mouseClick(button, Qt::LeftButton);
    testsupport::clickRow(grid, 2, 1);
    ASSERT_EQ(script.shown().size(), 2u);
    for (const auto& shown : script.shown())
        EXPECT_EQ(shown.box.text, "'abc' is not a valid integer value for field 'PUAN'");
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(prg.recNo(), 1);
    ASSERT_NE(grid->cellEditor(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), grid->cellEditor());
    EXPECT_EQ(grid->cellEditor()->text(), "abc");

    // Corrected, the next click acts.
    QTest::keyClick(kFocus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(kFocus, "45");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    testsupport::clickRow(grid, 2, 1);
    EXPECT_EQ(prg.recNo(), 3);
    EXPECT_EQ(storedGrades(), (std::vector<std::int64_t>{45, 80, 90}));
    EXPECT_EQ(script.shown().size(), 2u);
}

// The same with the error box on the screen, answered with a click: once it has closed, the keys
// typed reach the editor and a click elsewhere writes them.
TEST_F(DataControls, TheRefusedEditorTakesTheKeysAgainAfterTheErrorBox) {
    QWidget window;
    ui::DbGrid* grid = new ui::DbGrid(&window);
    grid->setColumns({{"TARIH", "", -1, Qt::AlignLeft}, {"PUAN", "", -1, Qt::AlignRight}});
    grid->setDataSource(&source);
    grid->resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int answered = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
            ++answered;
        }
    });
    poll.start(20);

    testsupport::clickRow(grid, 0, 1);
    QTest::keyClicks(kFocus, "abc");
    testsupport::clickRow(grid, 2, 1);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(prg.recNo(), 1);
    // The window is active again (no window manager need do it) with the editor focused.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), grid->cellEditor());
    QTest::keyClick(kFocus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(kFocus, "45");
    testsupport::clickRow(grid, 2, 1);
    EXPECT_EQ(prg.recNo(), 3);
    EXPECT_EQ(storedGrades(), (std::vector<std::int64_t>{45, 80, 90}));
    EXPECT_EQ(answered, 1);
}

// What a window does before it closes: the open editor's text is written and the row posted,
// or, for a value the field refuses, nothing changes and the editor stays open.
TEST_F(DataControls, PostEditsWritesTheOpenEditorOrKeepsItForCorrection) {
    ui::DbGrid grid;
    makeGrid(grid);
    grid.setCurrentIndex(grid.model()->index(1, 1));
    ui::MessageScript script;
    typeInGrid(grid, "x");
    EXPECT_FALSE(grid.postEdits());
    EXPECT_TRUE(grid.editorOpen());
    ASSERT_EQ(script.shown().size(), 1u);
    key(editorOf(grid), Qt::Key_Backspace);
    typeInGrid(grid, "66");
    EXPECT_TRUE(grid.postEdits());
    EXPECT_FALSE(grid.editorOpen());
    EXPECT_EQ(prg.state(), db::dsBrowse);
    EXPECT_EQ(storedGrades(), (std::vector<std::int64_t>{70, 66, 90}));
    EXPECT_TRUE(grid.postEdits());  // nothing open: nothing to do
}

TEST_F(DataControls, TypedValueIsPostedWhenTheRowIsLeft) {
    ui::DbGrid grid;
    makeGrid(grid);
    grid.setCurrentIndex(grid.model()->index(0, 1));
    ui::MessageScript script;
    typeInGrid(grid, "75");
    key(editorOf(grid), Qt::Key_Return);
    EXPECT_EQ(prg.state(), db::dsEdit);
    EXPECT_EQ(grid.cellText(0, 1), "75");
    EXPECT_EQ(storedGrades(), (std::vector<std::int64_t>{70, 80, 90}))
        << "not written before leaving the row";
    key(&grid, Qt::Key_Down);
    EXPECT_EQ(prg.state(), db::dsBrowse);
    EXPECT_EQ(storedGrades(), (std::vector<std::int64_t>{75, 80, 90}));
    EXPECT_TRUE(script.shown().empty());
}

// A date cell takes digits as a date box does: the separators are filled in as they are typed,
// and a letter is not taken.
TEST_F(DataControls, DateCellTakesDigitsAsADateBox) {
    ui::DbGrid grid;
    makeGrid(grid);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.model()->index(1, 0)).center());
    ui::MessageScript script;
    typeInGrid(grid, "15a012026");
    ASSERT_NE(editorOf(grid), nullptr);
    EXPECT_EQ(editorOf(grid)->text(), "15.01.2026");
    key(editorOf(grid), Qt::Key_Return);
    key(&grid, Qt::Key_Down);
    EXPECT_TRUE(script.shown().empty());
    db::Table t;
    open(t, "PRG.DB");
    t.next();
    EXPECT_EQ(t.fieldByName("TARIH").asString(), "15.01.2026");
}

TEST_F(DataControls, InsertDownAndEscAddAndDropRows) {
    ui::DbGrid grid;
    makeGrid(grid);
    ui::MessageScript script;

    // Insert adds a row at the cursor; Esc drops it.
    prg.setRecNo(2);
    key(&grid, Qt::Key_Insert);
    EXPECT_EQ(prg.state(), db::dsInsert);
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(grid.cellText(1, 1), "");
    key(&grid, Qt::Key_Escape);
    EXPECT_EQ(prg.state(), db::dsBrowse);
    EXPECT_EQ(grid.rowCount(), 3);

    // Down on the last row appends; Down on the untouched new row does nothing; Up drops it.
    prg.last();
    key(&grid, Qt::Key_Down);
    EXPECT_EQ(prg.state(), db::dsInsert);
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    key(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.rowCount(), 4);
    key(&grid, Qt::Key_Up);
    EXPECT_EQ(prg.state(), db::dsBrowse);
    EXPECT_EQ(grid.rowCount(), 3);

    // A typed new row is posted by Down, which starts the next one.
    key(&grid, Qt::Key_Down);
    grid.setCurrentIndex(grid.model()->index(3, 1));
    typeInGrid(grid, "55");
    key(editorOf(grid), Qt::Key_Down);
    EXPECT_EQ(storedGrades(), (std::vector<std::int64_t>{70, 80, 90, 55}));
    EXPECT_EQ(prg.state(), db::dsInsert);
    EXPECT_EQ(grid.rowCount(), 5);
    key(&grid, Qt::Key_Escape);
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_TRUE(script.shown().empty());
}

TEST_F(DataControls, ReadOnlyOrNonEditingGridTakesNoTyping) {
    ui::DbGrid grid;
    makeGrid(grid);
    grid.setEditing(false);
    key(&grid, Qt::Key_Insert);
    typeInGrid(grid, "5");
    EXPECT_EQ(prg.state(), db::dsBrowse);
    EXPECT_FALSE(grid.editorOpen());
    EXPECT_EQ(grid.rowCount(), 3);
}

TEST_F(DataControls, CellDrawingHookAndKeyHookAndDoubleClick) {
    ui::DbGrid grid;
    grid.onDrawCell = [](ui::DrawCell& c) {
        if (c.column == 1 && c.text == "80") c.text = "Grafik";
    };
    int enters = 0;
    grid.onKeyDown = [&](QKeyEvent* e) { return e->key() == Qt::Key_Return && ++enters; };
    makeGrid(grid);
    EXPECT_EQ(grid.cellText(1, 1), "Grafik");
    EXPECT_EQ(grid.cellText(2, 1), "90");
    key(&grid, Qt::Key_Return);
    EXPECT_EQ(enters, 1);
    QSignalSpy dbl(&grid, &ui::DbGrid::dblClick);
    const QPoint at = grid.visualRect(grid.model()->index(2, 0)).center();
    QMouseEvent press(QEvent::MouseButtonDblClick, at, grid.viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &press);
    EXPECT_EQ(dbl.count(), 1);
}

TEST_F(DataControls, TextAndEditFollowTheRowAndTakeTurkishLetters) {
    db::Table codes;
    open(codes, "KODALT.DB");
    codes.append();
    codes.fieldByName("ACIKLAMA").setAsString(os::cp1254::fromUtf8("İLK"));
    codes.post();
    codes.append();
    codes.fieldByName("ACIKLAMA").setAsString("ikinci");
    codes.post();
    codes.first();
    db::DataSource ds(&codes);
    ui::DbText text;
    text.setDataSource(&ds);
    text.setDataField("ACIKLAMA");
    ui::DbEdit edit;
    edit.setDataSource(&ds);
    edit.setDataField("ACIKLAMA");
    edit.show();
    EXPECT_EQ(text.text(), QString::fromUtf8("İLK"));
    codes.next();
    EXPECT_EQ(text.text(), "ikinci");
    EXPECT_EQ(edit.text(), "ikinci");

    edit.clear();
    edit.setFocus();
    type(&edit, QString::fromUtf8("ĞÜŞİÖÇ ğüşıöç"));
    EXPECT_EQ(codes.state(), db::dsEdit);
    EXPECT_EQ(codes.fieldByName("ACIKLAMA").asString(), os::cp1254::fromUtf8("ĞÜŞİÖÇ ğüşıöç"));
    EXPECT_EQ(text.text(), QString::fromUtf8("ĞÜŞİÖÇ ğüşıöç"));
    codes.post();
    codes.close();
}

TEST_F(DataControls, LookupBoxClosesUpWithAndWithoutAChoice) {
    db::Table codes;
    open(codes, "KODALT.DB");
    for (const char* name : {"A Programı", "B Programı", "C Programı"}) {
        codes.append();
        codes.fieldByName("ACIKLAMA").setAsString(os::cp1254::fromUtf8(name));
        codes.post();
    }
    codes.first();
    db::DataSource ds(&codes);
    ui::DbLookupComboBox box;
    box.setListSource(&ds);
    box.setKeyField("ULAS");
    box.setListField("ACIKLAMA");
    box.show();
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(1), QString::fromUtf8("B Programı"));
    EXPECT_FALSE(box.hasChoice());
    EXPECT_EQ(codes.recNo(), 1) << "without a choice the list stays on its first row";

    // The close event comes once the clicked entry is current, and its row the list's row.
    QSignalSpy closed(&box, &ui::DbLookupComboBox::closeUp);
    int recNoAtClose = 0;
    QString keyAtClose;
    QObject::connect(&box, &ui::DbLookupComboBox::closeUp, [&] {
        recNoAtClose = codes.recNo();
        keyAtClose = box.keyValue();
    });
    ASSERT_TRUE(testsupport::pickEntry(box, 1));
    ASSERT_EQ(closed.count(), 1);
    EXPECT_TRUE(closed[0][0].toBool());
    EXPECT_EQ(recNoAtClose, 2);
    EXPECT_EQ(keyAtClose, "2");
    ASSERT_TRUE(testsupport::pickEntry(box, 2));
    ASSERT_EQ(closed.count(), 2);
    EXPECT_EQ(recNoAtClose, 3);
    EXPECT_EQ(keyAtClose, "3");

    // Closed without a new choice: the event still comes, nothing moves.
    ASSERT_TRUE(testsupport::openAndEscape(box));
    ASSERT_EQ(closed.count(), 3);
    EXPECT_FALSE(closed[2][0].toBool());
    EXPECT_EQ(codes.recNo(), 3);
    ASSERT_TRUE(testsupport::pickEntry(box, 1));

    // The list dataset moving elsewhere leaves the box's choice as it was.
    codes.last();
    EXPECT_EQ(box.text(), QString::fromUtf8("B Programı"));
    codes.close();
}

// The grid shows the field's own text, converted only at the window edge.
struct CellCase {
    const char* field;
    int row;  // 0: every field set; 1: every field null
    const char* text;
};

class GridCellText : public ::testing::TestWithParam<CellCase> {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("uitest_cells_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        using P = paradox::FieldType;
        paradox::Table::create(dir / "DEGER.DB",
                               {{"ULAS", P::AutoInc, 0},
                                {"TARIH", P::Date, 0},
                                {"UCRET", P::Money, 0},
                                {"ORAN", P::Number, 0},
                                {"NOTU", P::Memo, 10}},
                               1);
        db::Table t;
        t.setTableName((dir / "DEGER.DB").string());
        t.open();
        t.append();
        t.fieldByName("TARIH").setAsDateTime(39093.0);
        t.fieldByName("UCRET").setAsFloat(1234.5);
        t.fieldByName("ORAN").setAsFloat(3.0);
        t.fieldByName("NOTU").setAsString("uzun bir not");
        t.post();
        t.append();
        t.post();
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    static inline fs::path dir;
};

TEST_P(GridCellText, EqualsTheFieldsText) {
    const CellCase& c = GetParam();
    db::Table t;
    t.setTableName((dir / "DEGER.DB").string());
    t.open();
    db::DataSource source(&t);
    ui::DbGrid grid;
    grid.setColumns({{c.field, "", -1, Qt::AlignLeft}});
    grid.setDataSource(&source);
    grid.show();
    t.moveBy(c.row);
    const db::Field& field = t.fieldByName(c.field);
    EXPECT_EQ(field.displayText(), c.text);
    EXPECT_EQ(grid.cellText(c.row, 0), QString::fromLatin1(c.text));
    EXPECT_EQ(grid.cellText(c.row, 0), ui::fromEngine(field.displayText()));
    t.close();
}

INSTANTIATE_TEST_SUITE_P(Values, GridCellText,
                         ::testing::Values(CellCase{"TARIH", 0, "11.01.2007"},
                                           CellCase{"UCRET", 0, "1.234,50 TL"},
                                           CellCase{"ORAN", 0, "3"}, CellCase{"NOTU", 0, "(MEMO)"},
                                           CellCase{"TARIH", 1, ""},
                                           CellCase{"NOTU", 1, "(Memo)"}));

}  // namespace
