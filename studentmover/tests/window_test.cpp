// The real window offscreen: start-up, school and year boxes, opening the tables, the source
// list's filters and banner, the grids, and the copy up to "Bilgiler Aktarıldı!".
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "db/error.h"
#include "db/session.h"
#include "fixture.h"
#include "testsupport/dropdown.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "unit1.h"

// Readable texts in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using coursedb::TableId;
using smtest::column;
using studentmover::Kind;

const QString kClosed = QStringLiteral(": Cannot perform this operation on a closed dataset");

// Opens the box's list with the mouse and clicks the school, or leaves with Escape for none.
void chooseSchool(ui::DbLookupComboBox* box, const QString& name) {
    if (name.isEmpty()) {
        ASSERT_TRUE(testsupport::openAndEscape(*box));
        return;
    }
    const int i = box->findText(name);
    ASSERT_GE(i, 0) << name.toStdString();
    ASSERT_TRUE(testsupport::pickEntry(*box, i)) << name.toStdString();
}

void chooseYear(QComboBox* box, const QString& year) {
    const int i = box->findText(year);
    ASSERT_GE(i, 0) << year.toStdString();
    ASSERT_TRUE(testsupport::pickEntry(*box, i)) << year.toStdString();
}

QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

QStringList gridColumn(const ui::DbGrid* grid, int column) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r) out << grid->cellText(r, column);
    return out;
}

// A window on a fresh fixture database, with message boxes scripted.
struct Session {
    Session() {
        ui::Application::setTitle(QStringLiteral("Zerna Kurs"));
        fx.install();
        form = std::make_unique<TForm1>();
        form->show();
    }
    ~Session() { form.reset(); }
    void open(const QString& srcSchool, const QString& srcYear, const QString& tgtSchool,
              const QString& tgtYear) {
        chooseSchool(form->kaynakfirma, srcSchool);
        chooseYear(form->kaynakyil, srcYear);
        chooseSchool(form->hedeffirma, tgtSchool);
        chooseYear(form->hedefyil, tgtYear);
        QTest::mouseClick(form->dosyaac, Qt::LeftButton);
    }
    bool allTablesOpen() {
        for (int i = 0; i < studentmover::kKindCount; ++i)
            if (!form->sourceTable(Kind(i)).active() || !form->targetTable(Kind(i)).active())
                return false;
        return true;
    }
    bool anyTableOpen() {
        for (int i = 0; i < studentmover::kKindCount; ++i)
            if (form->sourceTable(Kind(i)).active() || form->targetTable(Kind(i)).active())
                return true;
        return false;
    }
    std::vector<db::Record> rows(TableId id, const std::string& school = "KADIKOY",
                                 const std::string& year = "2008") {
        return smtest::rowsOf(fx, school, year, id);
    }

    coursedb::CourseFixture fx{smtest::moverPlan()};
    ui::MessageScript script;
    std::unique_ptr<TForm1> form;
};

TEST(Window, StartsWithTheRootTablesOpenAndEverythingElseEmpty) {
    Session run;
    TForm1& f = *run.form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Zerna Zede Dudaririre - Öğrenci Aktarma Programı"));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_EQ(f.GroupBox1->title(), QStringLiteral("Kaynak Dosya"));
    EXPECT_EQ(f.GroupBox2->title(), QStringLiteral("Hedef Dosya"));
    EXPECT_EQ(f.dosyaac->text(), QStringLiteral("Dosyaları Aç"));
    EXPECT_EQ(f.Button2->text(), QStringLiteral("Öğrenci Kartını Aktar"));
    const QStringList boxes = {f.CheckBox1->text(), f.CheckBox2->text(), f.CheckBox3->text(),
                               f.CheckBox4->text(), f.CheckBox5->text(), f.CheckBox6->text(),
                               f.CheckBox7->text()};
    EXPECT_EQ(boxes, QStringList({"Öğrenci Genel Bilgileri", "Ödeme Planı", "Program Detayları",
                                  "Sınav Bilgileri", "Diğer Borçlar", "Takip Edilecek İşler",
                                  "Özel Notlar"}));
    for (QCheckBox* b : {f.CheckBox1, f.CheckBox7}) EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(f.DBGrid1->columns().size(), 4u);
    EXPECT_EQ(f.DBGrid2->model()->headerData(3, Qt::Horizontal).toString(),
              QStringLiteral("GRUBU"));
    EXPECT_FALSE(f.Image1->image().isNull());  // the banner decoded from its JPEG bytes
    EXPECT_TRUE(f.Label1->text().isEmpty());

    EXPECT_EQ(f.kursyolu,
              run.fx.tree().baseFolder);  // "D:\zerna.win\KURS\" from ...\KURS\MERKEZ\2008
    EXPECT_EQ(f.rootyolu, run.fx.tree().rootFolder);
    EXPECT_EQ(f.yeniulas.newKey, 0);
    EXPECT_TRUE(f.tdershane.active());
    EXPECT_EQ(f.tdershane.databaseName(), f.rootyolu);
    EXPECT_TRUE(f.tparametre.active());
    EXPECT_EQ(f.tparametre.tableName(), "PARAMALT.DB");
    EXPECT_EQ(items(f.kaynakfirma), QStringList({"MERKEZ", "KADIKOY", "BOS", "BOZUK"}));
    EXPECT_FALSE(f.kaynakfirma->hasChoice());
    EXPECT_FALSE(f.hedeffirma->hasChoice());
    EXPECT_EQ(f.kaynakyil->count(), 0);
    EXPECT_EQ(f.hedefyil->count(), 0);
    EXPECT_FALSE(run.anyTableOpen());
    EXPECT_TRUE(run.script.shown().empty());
}

TEST(Window, MissingAliasesAtStart) {
    ui::Application::setTitle(QStringLiteral("Zerna Kurs"));
    {
        // The root tables open while the window is created: a missing one ends the program.
        coursedb::CourseFixture fx{smtest::moverPlan()};
        std::filesystem::remove(fx.fileOf(TableId::Dershane));
        fx.install();
        EXPECT_THROW(TForm1 form, db::DatabaseError);
    }
    {
        // Without the course alias FormCreate stops at its first step; the window still opens.
        coursedb::CourseFixture fx{smtest::moverPlan()};
        db::Config cfg = fx.config();
        cfg.remove("Alias ZRNKURS001", "PATH");
        for (const std::string& key : cfg.keys("Alias ZRNKURS001"))
            cfg.remove("Alias ZRNKURS001", key);
        db::Session::instance().setConfig(cfg);
        ui::MessageScript script;
        TForm1 form;
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].box.kind, ui::BoxKind::Error);
        EXPECT_TRUE(form.kursyolu.empty());
        EXPECT_TRUE(form.rootyolu.empty());
        EXPECT_TRUE(form.tdershane.active());
        EXPECT_EQ(form.tdershane.databaseName(), "ZRNKURSROOT");
    }
}

// The lists are driven with the mouse: the list closes before the clicked school is current,
// and the year list must still come from that school, on the first pick and on later ones.
TEST(Window, EachYearListComesFromItsOwnBoxesSchool) {
    Session run;
    TForm1& f = *run.form;
    // No choice yet: the years of the school table's current row (its first, MERKEZ).
    chooseSchool(f.kaynakfirma, {});
    EXPECT_EQ(items(f.kaynakyil), QStringList({"2007", "2008"}));
    chooseSchool(f.hedeffirma, "KADIKOY");
    EXPECT_EQ(items(f.hedefyil), QStringList({"2008"}));
    chooseSchool(f.kaynakfirma, "KADIKOY");
    EXPECT_EQ(items(f.kaynakyil), QStringList({"2008"}));
    chooseSchool(f.kaynakfirma, "MERKEZ");
    EXPECT_EQ(items(f.kaynakyil), QStringList({"2007", "2008"}));
    EXPECT_EQ(f.kaynakyil->currentIndex(), -1);
    chooseSchool(f.hedeffirma, "MERKEZ");
    EXPECT_EQ(items(f.hedefyil), QStringList({"2007", "2008"}));
    chooseSchool(f.hedeffirma, "KADIKOY");
    EXPECT_EQ(items(f.hedefyil), QStringList({"2008"}));
    // Closing the source box without a new choice: still MERKEZ's years, not KADIKOY's.
    chooseSchool(f.kaynakfirma, {});
    EXPECT_EQ(items(f.kaynakyil), QStringList({"2007", "2008"}));
    chooseSchool(f.hedeffirma, {});
    EXPECT_EQ(items(f.hedefyil), QStringList({"2008"}));
    // A school without years lists none.
    chooseSchool(f.hedeffirma, "BOS");
    EXPECT_EQ(f.hedefyil->count(), 0);
    EXPECT_TRUE(run.script.shown().empty());
    // A YIL that is not whole 4-character groups: the conversion error, and an empty list.
    chooseSchool(f.hedeffirma, "BOZUK");
    ASSERT_EQ(run.script.shown().size(), 1u);
    EXPECT_EQ(run.script.shown()[0].box.kind, ui::BoxKind::Error);
    EXPECT_EQ(run.script.shown()[0].box.text,
              QStringLiteral("'2,25' is not a valid integer value."));
    EXPECT_EQ(f.hedefyil->count(), 0);
}

TEST(Window, OpeningClosingAndReopeningTheTables) {
    Session run;
    TForm1& f = *run.form;
    // Nothing chosen: the engine's error for the first table; nothing opens.
    QTest::mouseClick(f.dosyaac, Qt::LeftButton);
    ASSERT_EQ(run.script.shown().size(), 1u);
    EXPECT_EQ(run.script.shown()[0].box.kind, ui::BoxKind::Error);
    EXPECT_FALSE(run.anyTableOpen());
    run.script.clear();

    run.open("MERKEZ", "2007", "KADIKOY", "2008");
    EXPECT_TRUE(run.script.shown().empty());
    ASSERT_TRUE(run.allTablesOpen());
    EXPECT_EQ(f.tkaynak.tableName(), "D:\\zerna.win\\KURS\\MERKEZ\\2007\\kursiyer.db");
    EXPECT_EQ(f.thedefnot.tableName(), "D:\\zerna.win\\KURS\\KADIKOY\\2008\\kursiyernot.db");
    EXPECT_EQ(f.tkaynak.databaseName(), "ZRNKURS001");
    EXPECT_EQ(gridColumn(f.DBGrid1, 1), QStringList({"Ali", "Ayşe", "Ömer"}));
    EXPECT_EQ(gridColumn(f.DBGrid2, 2), QStringList({"Kişi"}));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Ali Veli"));
    EXPECT_EQ(f.tkaynakode.recordCount(), 2);  // the source details follow the current trainee

    // Pressed again with the same choices: nothing changes, nothing is reported.
    f.tkaynak.next();
    QTest::mouseClick(f.dosyaac, Qt::LeftButton);
    EXPECT_TRUE(run.script.shown().empty());
    EXPECT_EQ(f.tkaynak.recNo(), 2);
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Ayşe Kaya"));

    // A school chosen again leaves the tables open; opening without a year is then refused
    // with the engine's not-found error for the folder (an empty year names no folder), and
    // the open tables keep their paths.
    chooseSchool(f.kaynakfirma, "KADIKOY");
    EXPECT_TRUE(run.allTablesOpen());
    QTest::mouseClick(f.dosyaac, Qt::LeftButton);
    ASSERT_EQ(run.script.shown().size(), 1u);
    EXPECT_TRUE(run.script.shown()[0].box.text.startsWith(QStringLiteral("Path not found.")))
        << run.script.shown()[0].box.text.toStdString();
    EXPECT_TRUE(run.allTablesOpen());
    EXPECT_EQ(f.tkaynak.tableName(), "D:\\zerna.win\\KURS\\MERKEZ\\2007\\kursiyer.db");

    // A year choice closes all eighteen; the banner keeps its text.
    chooseYear(f.kaynakyil, "2008");
    EXPECT_FALSE(run.anyTableOpen());
    EXPECT_EQ(f.DBGrid1->rowCount(), 0);
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Ayşe Kaya"));
    QTest::mouseClick(f.dosyaac, Qt::LeftButton);
    EXPECT_TRUE(run.allTablesOpen());
    EXPECT_EQ(f.tkaynak.tableName(), "D:\\zerna.win\\KURS\\KADIKOY\\2008\\kursiyer.db");
}

// "Dosyaları Aç" with a box left without its choice names what is missing, the folder as far as
// it goes with the host folder it stands for, and the configuration; the tables of the boxes
// that were complete before it stay open, the later ones closed.
TEST(Window, OpeningWithABoxLeftEmptySaysWhichAndWhere) {
    struct Case {
        QString srcYear, tgtSchool;
        QString folder, missing;
        bool sourceOpen;
    } cases[] = {
        {"", "KADIKOY", "D:\\zerna.win\\KURS\\KADIKOY\\",
         "\"Kaynak Yıl\" seçilmedi: bir yıl seçip \"Dosyaları Aç\" düğmesine yeniden basın.",
         false},
        {"2008", "", "D:\\zerna.win\\KURS\\",
         "\"Hedef Kurs Adı\" seçilmedi: bir kurs ve yıl seçip \"Dosyaları Aç\" düğmesine yeniden "
         "basın.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing.toStdString());
        Session run;
        TForm1& f = *run.form;
        run.script.clear();
        chooseSchool(f.kaynakfirma, "KADIKOY");
        if (!c.srcYear.isEmpty()) chooseYear(f.kaynakyil, c.srcYear);
        chooseSchool(f.hedeffirma, c.tgtSchool);
        if (!c.tgtSchool.isEmpty()) chooseYear(f.hedefyil, "2008");
        QTest::mouseClick(f.dosyaac, Qt::LeftButton);
        ASSERT_EQ(run.script.shown().size(), 1u);
        const QString host = QString::fromStdString(
            run.fx.tree().hostFolder(ui::toEngine(c.folder).c_str()).string());
        EXPECT_EQ(run.script.shown()[0].box.text,
                  "Path not found.\r\nFile: " + c.folder + ", host folder " + host +
                      ", configuration " + QString::fromStdString(run.fx.configPath().string()) +
                      "\r\n" + c.missing)
            << run.script.shown()[0].box.text.toStdString();
        EXPECT_EQ(f.tkaynak.active(), c.sourceOpen);
        EXPECT_FALSE(f.thedef.active());
    }
}

TEST(Window, FilterBoxesAndTheBanner) {
    Session run;
    TForm1& f = *run.form;
    // Typed before the tables open: the list opens filtered.
    f.Edit3->setText(smtest::tr("Ve").c_str());
    f.Edit3->setText(QStringLiteral("Ka"));
    run.open("MERKEZ", "2007", "KADIKOY", "2008");
    EXPECT_EQ(gridColumn(f.DBGrid1, 1), QStringList({"Ayşe"}));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Ayşe Kaya"));
    // The box changed last counts alone.
    QTest::keyClicks(f.Edit2, "Al");
    EXPECT_EQ(gridColumn(f.DBGrid1, 1), QStringList({"Ali"}));
    f.Edit2->clear();
    EXPECT_EQ(gridColumn(f.DBGrid1, 1), QStringList({"Ali", "Ayşe", "Ömer"}));
    // Turkish letters reach the filter as the table stores them.
    f.Edit3->setText(QStringLiteral("Çe"));
    EXPECT_EQ(gridColumn(f.DBGrid1, 1), QStringList({"Ömer"}));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Ömer Çelik"));
    // Nobody matches: an empty grid and a single blank in the banner.
    QTest::keyClicks(f.Edit1, "9");
    EXPECT_EQ(f.DBGrid1->rowCount(), 0);
    EXPECT_EQ(f.Label1->text(), QStringLiteral(" "));
    EXPECT_TRUE(run.script.shown().empty());
}

// The banner follows the source list only when it moves to a row: a list that opens without
// rows (an empty year, or a filter typed beforehand that matches nobody) leaves it as it was.
TEST(Window, BannerKeepsItsTextWhenTheListOpensWithoutRows) {
    {
        Session run;
        TForm1& f = *run.form;
        run.open("MERKEZ", "2007", "KADIKOY", "2008");
        EXPECT_EQ(f.Label1->text(), QStringLiteral("Ali Veli"));
        chooseYear(f.kaynakyil, "2008");
        QTest::mouseClick(f.dosyaac, Qt::LeftButton);
        ASSERT_TRUE(run.allTablesOpen());
        EXPECT_EQ(f.DBGrid1->rowCount(), 0);
        EXPECT_EQ(f.Label1->text(), QStringLiteral("Ali Veli"));
        EXPECT_TRUE(run.script.shown().empty());
    }
    {
        Session run;
        TForm1& f = *run.form;
        f.Edit2->setText(QStringLiteral("Zz"));
        run.open("MERKEZ", "2007", "KADIKOY", "2008");
        EXPECT_EQ(f.DBGrid1->rowCount(), 0);
        EXPECT_TRUE(f.Label1->text().isEmpty());
        // A filter change on the open list still shows the (blank) current row.
        f.Edit2->setText(QStringLiteral("Zzz"));
        EXPECT_EQ(f.Label1->text(), QStringLiteral(" "));
    }
}

TEST(Window, GridsDeleteWithCtrlDeleteAfterTheQuestionAndAddNothing) {
    Session run;
    TForm1& f = *run.form;
    run.open("MERKEZ", "2007", "KADIKOY", "2008");
    f.DBGrid2->setFocus();
    QTest::keyClick(f.DBGrid2, Qt::Key_Insert);
    QTest::keyClick(f.DBGrid2, Qt::Key_Down);
    EXPECT_EQ(f.DBGrid2->rowCount(), 1);
    run.script.answer(ui::Answer::Cancel);
    QTest::keyClick(f.DBGrid2, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(run.script.shown().size(), 1u);
    EXPECT_EQ(run.script.shown()[0].box.text, QStringLiteral("Delete record?"));
    EXPECT_EQ(run.script.shown()[0].box.caption, QStringLiteral("Confirm"));
    EXPECT_EQ(run.rows(TableId::Kursiyer).size(), 1u);
    run.script.answer(ui::Answer::Ok);
    QTest::keyClick(f.DBGrid2, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(run.rows(TableId::Kursiyer).size(), 0u);
    EXPECT_EQ(f.DBGrid2->rowCount(), 0);
}

// From start-up to "Bilgiler Aktarıldı!" with every kind ticked, the group question answered
// each way, the second trainee picked with a click in the source grid.
TEST(Window, CopiesTheTraineeCardAndEveryKindToBilgilerAktarildi) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Session run;
        TForm1& f = *run.form;
        run.open("MERKEZ", "2007", "KADIKOY", "2008");
        for (QCheckBox* b : {f.CheckBox1, f.CheckBox2, f.CheckBox3, f.CheckBox4, f.CheckBox5,
                             f.CheckBox6, f.CheckBox7})
            QTest::mouseClick(b, Qt::LeftButton);
        run.script.answer(yes ? ui::Answer::Yes : ui::Answer::No);
        QTest::mouseClick(f.Button2, Qt::LeftButton);

        ASSERT_EQ(run.script.shown().size(), 2u);
        const ui::Box& question = run.script.shown()[0].box;
        EXPECT_EQ(question.kind, ui::BoxKind::WindowsBox);
        EXPECT_EQ(question.caption, QStringLiteral("Bilgi"));
        EXPECT_EQ(question.text, QStringLiteral("Kursiyer Grubu Aktarılsın mı?"));
        EXPECT_EQ(question.icon, ui::Icon::None);
        EXPECT_EQ(question.answers, (std::vector<ui::Answer>{ui::Answer::Yes, ui::Answer::No}));
        const ui::Box& done = run.script.shown()[1].box;
        EXPECT_EQ(done.kind, ui::BoxKind::Plain);
        EXPECT_EQ(done.caption, QStringLiteral("Zerna Kurs"));
        EXPECT_EQ(done.text, QStringLiteral("Bilgiler Aktarıldı!"));
        EXPECT_EQ(f.yeniulas.newKey, 2);

        const auto cards = run.rows(TableId::Kursiyer);
        ASSERT_EQ(cards.size(), 2u);
        const db::Record& card = cards[1];
        auto at = [&](const char* name) { return card[column(TableId::Kursiyer, name)]; };
        EXPECT_EQ(at("AD"), db::Value(std::string("Ali")));
        EXPECT_EQ(at("RESIM"), db::Value(smtest::kPicture));
        EXPECT_EQ(at("NOTLAR_OZEL"), db::Value(smtest::kLongMemo));
        EXPECT_EQ(at("GRUBU"), yes ? db::Value(smtest::kLongGroup) : db::Value());
        EXPECT_TRUE(db::isNull(at("NOTLAR1")));
        EXPECT_TRUE(db::isNull(at("ACILERISIM")));
        EXPECT_EQ(at("ACILCEPTEL"), db::Value(std::string("0533 3")));
        EXPECT_TRUE(db::isNull(at("OZEL2")));
        EXPECT_TRUE(db::isNull(at("D_TARIHI")));
        EXPECT_EQ(at("YDIL"), db::Value(true));

        const std::pair<TableId, std::size_t> added[] = {
            {TableId::Carialt, 2},     {TableId::KursiyerPrg, 2}, {TableId::SinavKurs1, 1},
            {TableId::SinavKurs21, 1}, {TableId::Mebsinav, 1},    {TableId::Kurharc, 1},
            {TableId::Kurislem, 1},    {TableId::KursiyerNot, 1}};
        for (auto [id, n] : added) {
            std::size_t linked = 0;
            for (const auto& r : run.rows(id))
                linked += r[column(id, "ULASKURSIYER")] == db::Value(std::int64_t(2));
            EXPECT_EQ(linked, n) << coursedb::table(id).fileName;
        }
        const auto prg = run.rows(TableId::KursiyerPrg);
        EXPECT_EQ(prg.back()[column(TableId::KursiyerPrg, "GRUBU")], db::Value(smtest::kLongGroup));
        EXPECT_EQ(run.rows(TableId::KursiyerNot).back()[column(TableId::KursiyerNot, "NOTLAR")],
                  db::Value(smtest::kLongMemo));
        // The new card shows in the target grid; the ticks stay.
        EXPECT_EQ(gridColumn(f.DBGrid2, 1), QStringList({"Mevcut", "Ali"}));
        EXPECT_TRUE(f.CheckBox4->isChecked());

        // The second trainee, picked in the grid, with the card unticked: refused, nothing written.
        const QRect second = f.DBGrid1->visualRect(f.DBGrid1->model()->index(1, 1));
        QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, second.center());
        EXPECT_EQ(f.Label1->text(), QStringLiteral("Ayşe Kaya"));
        QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
        run.script.clear();
        QTest::mouseClick(f.Button2, Qt::LeftButton);
        ASSERT_EQ(run.script.shown().size(), 1u);
        EXPECT_EQ(run.script.shown()[0].box.caption, QStringLiteral("Bilgi"));
        EXPECT_TRUE(run.script.shown()[0].box.text.startsWith(
            QStringLiteral("Son aktarılan kursiyer kartı")));
        EXPECT_EQ(run.rows(TableId::Carialt).size(), 3u);
    }
}

// The copy's refusals and errors as the window shows them; none ends with the final message.
TEST(Window, CopyRefusalsAndErrorsShowNoFinalMessage) {
    struct Case {
        const char* name;
        bool open;
        const char* filter;  // typed into the surname box
        bool card, payment;
        ui::BoxKind kind;
        QString text;  // start of the text shown
    };
    const Case cases[] = {
        {"card with closed tables", false, "", true, true, ui::BoxKind::Error, "thedef" + kClosed},
        {"payment with closed tables", false, "", false, true, ui::BoxKind::Error,
         "tkaynakode" + kClosed},
        {"payment before any card", true, "", false, true, ui::BoxKind::WindowsBox,
         QStringLiteral("Detay bilgilerinin bağlanacağı kursiyer kartı yok")},
        {"card from an empty list", true, "Zz", true, false, ui::BoxKind::WindowsBox,
         QStringLiteral("Kaynak listesinde aktarılacak kursiyer yok")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session run;
        TForm1& f = *run.form;
        if (c.open) run.open("MERKEZ", "2007", "KADIKOY", "2008");
        f.Edit3->setText(c.filter);
        f.CheckBox1->setChecked(c.card);
        f.CheckBox2->setChecked(c.payment);
        QTest::mouseClick(f.Button2, Qt::LeftButton);
        ASSERT_EQ(run.script.shown().size(), 1u);
        EXPECT_EQ(run.script.shown()[0].box.kind, c.kind);
        EXPECT_TRUE(run.script.shown()[0].box.text.startsWith(c.text))
            << run.script.shown()[0].box.text.toStdString();
        if (c.kind == ui::BoxKind::WindowsBox) {
            EXPECT_EQ(run.script.shown()[0].box.caption, QStringLiteral("Bilgi"));
        }
        EXPECT_EQ(run.rows(TableId::Kursiyer).size(), 1u);
        EXPECT_EQ(run.rows(TableId::Carialt).size(), 1u);
    }
    // Nothing ticked: nothing written, and the final message all the same.
    Session run;
    QTest::mouseClick(run.form->Button2, Qt::LeftButton);
    ASSERT_EQ(run.script.shown().size(), 1u);
    EXPECT_EQ(run.script.shown()[0].box.text, QStringLiteral("Bilgiler Aktarıldı!"));
}

}  // namespace
