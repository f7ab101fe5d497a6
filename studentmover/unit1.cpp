/*
 * Builds and drives the student mover window. Two school/year pickers choose a source and a target
 * folder, "Dosyaları Aç" opens the nine table pairs there, three boxes filter the source trainee
 * grid, and "Öğrenci Kartını Aktar" passes the ticked boxes to copyStudent. The root school table
 * feeds both school pickers and their year lists, and changing either year closes all eighteen
 * pair tables until the open button is pressed again. yeniulas lives as long as the form, so a
 * card copied in one click can receive detail rows in later clicks. Every handler runs through
 * ui::Application::guarded.
 */
#include "unit1.h"

#include <QFont>

#include "coursedb/bind.h"
#include "coursedb/folders.h"
#include "coursedb/schema.h"
#include "db/session.h"
#include "pictures.h"
#include "transfer/folders.h"
#include "ui/application.h"
#include "ui/messages.h"

using studentmover::Kind;

namespace {

const QString kBilgi = QStringLiteral("Bilgi");

QImage picture(const unsigned char* bytes, std::size_t size) {
    return ui::decodeJpeg(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)));
}

QLabel* caption(const QString& text, QWidget* parent, const QRect& at) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(at);
    return l;
}

// Both grids show these four trainee fields with these widths.
std::vector<ui::GridColumn> traineeColumns() {
    return {{QStringLiteral("DERSHANE_NO"), {}, 100},
            {QStringLiteral("AD"), {}, 90},
            {QStringLiteral("SOY"), {}, 90},
            {QStringLiteral("GRUBU"), {}, 104}};
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    using namespace coursedb;
    // The two root tables are stored active: they open while the window is created.
    tdershane.setDatabaseName(std::string(kAliasRoot));
    tdershane.setTableName("DERSHANE.DB");
    declareFields(tdershane, firstFields(TableId::Dershane, 62));
    tparametre.setDatabaseName(std::string(kAliasRoot));
    tparametre.setTableName("paramalt.DB");
    declareFields(tparametre, fullLayout(TableId::Paramalt));
    // DataSource1 over tkaynak is the master that every source detail table links to; DataSource2
    // only feeds the target grid.
    dsdershane.setDataSet(&tdershane);
    DataSource1.setDataSet(&tkaynak);
    DataSource2.setDataSet(&thedef);
    // Each pair is named, declared and linked while still closed; none is opened before
    // dosyaacClick.
    for (const auto& k : studentmover::kinds()) {
        studentmover::setUpTable(sourceTable(k.kind), k.kind, true, &DataSource1);
        studentmover::setUpTable(targetTable(k.kind), k.kind, false, nullptr);
    }
    // The hook is set before any pair table opens, so the banner follows every move of the source
    // trainee row.
    tkaynak.afterScroll = [this](db::Dataset&) { tkaynakAfterScroll(); };
    // These are opened here so the school pickers have rows at once; FormCreate reopens both under
    // the root alias path.
    tdershane.open();
    tparametre.open();

    setWindowTitle(QStringLiteral("Zerna Zede Dudaririre - Öğrenci Aktarma Programı"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(900, 640);

    Image1 = new ui::Picture(this);
    Image1->setGeometry(0, 0, 900, 56);
    Image1->setImage(picture(studentmover::pictures::banner, studentmover::pictures::bannerSize));
    Label1 = new QLabel(Image1);
    Label1->setGeometry(16, 12, 860, 32);
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setPointSize(15);
    Label1->setFont(bold);
    Label1->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    const QImage labelImage =
        picture(studentmover::pictures::label, studentmover::pictures::labelSize);

    GroupBox1 = new QGroupBox(QStringLiteral("Kaynak Dosya"), this);
    GroupBox1->setGeometry(8, 64, 438, 440);
    caption(QStringLiteral("Kaynak Kurs Adı"), GroupBox1, {12, 26, 110, 20});
    kaynakfirma = new ui::DbLookupComboBox(GroupBox1);
    kaynakfirma->setGeometry(126, 24, 160, 24);
    caption(QStringLiteral("Kaynak Yıl"), GroupBox1, {12, 56, 110, 20});
    kaynakyil = new QComboBox(GroupBox1);
    kaynakyil->setGeometry(126, 54, 100, 24);
    DBGrid1 = new ui::DbGrid(GroupBox1);
    DBGrid1->setGeometry(12, 86, 414, 276);

    // The three filter boxes sit side by side at 138-pixel steps, each under a picture strip with
    // a white bold caption.
    QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3};
    const QString editLabels[] = {QStringLiteral("DERSHANE NO"), QStringLiteral("ADI"),
                                  QStringLiteral("SOYADI")};
    for (int i = 0; i < 3; ++i) {
        auto* back = new ui::Picture(GroupBox1);
        back->setGeometry(12 + i * 138, 372, 130, 18);
        back->setImage(labelImage);
        auto* l = new QLabel(editLabels[i], back);
        l->setGeometry(4, 0, 126, 18);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        *edits[i] = new QLineEdit(GroupBox1);
        (*edits[i])->setGeometry(12 + i * 138, 394, 130, 24);
    }

    GroupBox2 = new QGroupBox(QStringLiteral("Hedef Dosya"), this);
    GroupBox2->setGeometry(454, 64, 438, 440);
    caption(QStringLiteral("Hedef Kurs Adı"), GroupBox2, {12, 26, 110, 20});
    hedeffirma = new ui::DbLookupComboBox(GroupBox2);
    hedeffirma->setGeometry(126, 24, 160, 24);
    caption(QStringLiteral("Hedef Yıl"), GroupBox2, {12, 56, 110, 20});
    hedefyil = new QComboBox(GroupBox2);
    hedefyil->setGeometry(126, 54, 100, 24);
    DBGrid2 = new ui::DbGrid(GroupBox2);
    DBGrid2->setGeometry(12, 86, 414, 332);

    // Both pickers list and return the school's ADI, which fillYears then locates in tdershane.
    for (ui::DbLookupComboBox* box : {kaynakfirma, hedeffirma}) {
        box->setListSource(&dsdershane);
        box->setKeyField(QStringLiteral("ADI"));
        box->setListField(QStringLiteral("ADI"));
    }
    for (auto [grid, source] :
         {std::pair(DBGrid1, &DataSource1), std::pair(DBGrid2, &DataSource2)}) {
        grid->setDataSource(source);
        grid->setColumns(traineeColumns());
        grid->setEditing(false);  // rows are shown and deleted (Ctrl+Delete), never typed in
        grid->setConfirmDelete(true);
    }

    dosyaac = new QPushButton(QStringLiteral("Dosyaları Aç"), this);
    dosyaac->setGeometry(8, 514, 170, 32);

    // The boxes follow CopyChoice's order, and Button2Click reads them by these names. The layout
    // wraps after four boxes, so box 5 (i = 4) sits at x 8, y 584.
    QCheckBox** boxes[] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4,
                           &CheckBox5, &CheckBox6, &CheckBox7};
    const QString boxTexts[] = {QStringLiteral("Öğrenci Genel Bilgileri"),
                                QStringLiteral("Ödeme Planı"),
                                QStringLiteral("Program Detayları"),
                                QStringLiteral("Sınav Bilgileri"),
                                QStringLiteral("Diğer Borçlar"),
                                QStringLiteral("Takip Edilecek İşler"),
                                QStringLiteral("Özel Notlar")};
    for (int i = 0; i < 7; ++i) {
        *boxes[i] = new QCheckBox(boxTexts[i], this);
        (*boxes[i])->setGeometry(8 + (i % 4) * 170, 556 + (i / 4) * 28, 168, 24);
    }
    Button2 = new QPushButton(QStringLiteral("Öğrenci Kartını Aktar"), this);
    Button2->setGeometry(700, 590, 192, 36);

    // closeUp fires when a picker's list closes, so picking a school refills that side's year
    // list.
    connect(kaynakfirma, &ui::DbLookupComboBox::closeUp, this,
            [this](bool) { ui::Application::guarded([this] { kaynakfirmaCloseUp(); }); });
    connect(hedeffirma, &ui::DbLookupComboBox::closeUp, this,
            [this](bool) { ui::Application::guarded([this] { hedeffirmaCloseUp(); }); });
    // activated is emitted only on a user's choice, not by the setCurrentIndex(-1) in fillYears,
    // so refilling the years closes no tables.
    connect(kaynakyil, &QComboBox::activated, this,
            [this](int) { ui::Application::guarded([this] { kaynakyilChange(); }); });
    connect(hedefyil, &QComboBox::activated, this,
            [this](int) { ui::Application::guarded([this] { hedefyilChange(); }); });
    connect(dosyaac, &QPushButton::clicked, this,
            [this] { ui::Application::guarded([this] { dosyaacClick(); }); });
    connect(Edit1, &QLineEdit::textChanged, this,
            [this] { ui::Application::guarded([this] { Edit1Change(); }); });
    connect(Edit2, &QLineEdit::textChanged, this,
            [this] { ui::Application::guarded([this] { Edit2Change(); }); });
    connect(Edit3, &QLineEdit::textChanged, this,
            [this] { ui::Application::guarded([this] { Edit3Change(); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { ui::Application::guarded([this] { Button2Click(); }); });

    // Runs only after every widget, link and connection exists, through the same guard as the
    // handlers.
    ui::Application::guarded([this] { FormCreate(); });
}

// Cleared first so that tkaynak, destroyed after this body runs, no longer calls into the form.
TForm1::~TForm1() { tkaynak.afterScroll = nullptr; }

// The list follows the Kind order, from Trainee to Notes, because it is indexed by the enum value;
// targetTable keeps the same order.
db::Table& TForm1::sourceTable(Kind kind) {
    db::Table* const all[] = {&tkaynak,      &tkaynakode,   &tkaynakprg,
                              &tkaynaksnv1,  &Tkaynaksnv21, &tkaynakmeb,
                              &tkaynakdiger, &tkaynakisler, &tkaynaknot};
    return *all[int(kind)];
}

db::Table& TForm1::targetTable(Kind kind) {
    db::Table* const all[] = {&thedef,    &thedefode,   &thedefprg,   &thedefsnv1, &thedefsnv21,
                              &thedefmeb, &thedefdiger, &thedefisler, &thedefnot};
    return *all[int(kind)];
}

// Collects the eighteen form-owned tables in the shape copyStudent takes; the pointers are valid
// as long as the form is.
studentmover::PairTables TForm1::pairTables() {
    studentmover::PairTables t;
    for (const auto& k : studentmover::kinds()) {
        t.source[int(k.kind)] = &sourceTable(k.kind);
        t.target[int(k.kind)] = &targetTable(k.kind);
    }
    return t;
}

void TForm1::FormCreate() {
    db::Session& session = db::Session::instance();
    // kursyolu is the base folder cut from the course alias path, and every pair table path starts
    // from it.
    kursyolu = studentmover::baseFolder(session.aliasPath(std::string(coursedb::kAliasCourse)));
    rootyolu = session.aliasPath(std::string(coursedb::kAliasRoot));
    // Both root tables were opened in the constructor, so they are closed before being renamed,
    // then reopened with the root alias path as their database name.
    tdershane.close();
    tdershane.setDatabaseName(rootyolu);
    tdershane.setTableName("DERSHANE.DB");
    tdershane.open();
    tparametre.close();
    tparametre.setDatabaseName(rootyolu);
    tparametre.setTableName("PARAMALT.DB");
    tparametre.open();
}

// The side's year list comes from the school its own box shows, whatever row the shared
// school table stands on; a box without a choice takes the table's current row.
void TForm1::fillYears(ui::DbLookupComboBox* school, QComboBox* years) {
    years->clear();
    // Without the school table the year list stays empty.
    if (!tdershane.active()) return;
    // locate moves the shared school table's row; a name it cannot find leaves the year list
    // empty.
    if (school->hasChoice() && !tdershane.locate("ADI", ui::toEngine(school->keyValue()))) return;
    for (const std::string& y : coursedb::yearCodes(tdershane.fieldByName("YIL").asString()))
        years->addItem(ui::fromEngine(y));
    // No year is preselected, so the side counts as unchosen, and sideTablePath refuses it until
    // the user picks a year.
    years->setCurrentIndex(-1);
}

void TForm1::kaynakfirmaCloseUp() { fillYears(kaynakfirma, kaynakyil); }
void TForm1::hedeffirmaCloseUp() { fillYears(hedeffirma, hedefyil); }

// Closes all eighteen tables, source and target alike, whichever side changed.
void TForm1::closeTables() {
    for (const auto& k : studentmover::kinds()) {
        sourceTable(k.kind).close();
        targetTable(k.kind).close();
    }
}

// Any year change closes every pair table, so nothing can be copied until the folders are opened
// again for the years now shown.
void TForm1::kaynakyilChange() { closeTables(); }
void TForm1::hedefyilChange() { closeTables(); }

void TForm1::dosyaacClick() {
    // Trainee is first in kinds(), so the source master opens before the detail tables linked to
    // it. Within each kind the source side comes before the target. When sideTablePath throws, the
    // loop stops there, and tables opened earlier stay open.
    for (const auto& k : studentmover::kinds()) {
        for (bool source : {true, false}) {
            db::Table& t = source ? sourceTable(k.kind) : targetTable(k.kind);
            const QString school = (source ? kaynakfirma : hedeffirma)->text();
            const QString year = (source ? kaynakyil : hedefyil)->currentText();
            const std::string name =
                studentmover::sideTablePath(kursyolu, ui::toEngine(school), ui::toEngine(year),
                                            k.file, source ? "Kaynak" : "Hedef");
            // A table already open under the same name stays as it is.
            if (t.tableName() != name) t.setTableName(name);
            t.open();
        }
    }
}

void TForm1::tkaynakAfterScroll() {
    // Label1 sits on the banner and shows the name of whichever source row is current, including
    // after a filter moves the cursor.
    Label1->setText(ui::fromEngine(tkaynak.fieldByName("AD").asString() + " " +
                                   tkaynak.fieldByName("SOY").asString()));
}

// Each box replaces the whole filter, so typing in one drops the conditions of the other two,
// while their text stays on screen.
void TForm1::Edit1Change() {
    studentmover::applyPrefixFilter(tkaynak, "DERSHANE_NO", ui::toEngine(Edit1->text()));
}
void TForm1::Edit2Change() {
    studentmover::applyPrefixFilter(tkaynak, "AD", ui::toEngine(Edit2->text()));
}
void TForm1::Edit3Change() {
    studentmover::applyPrefixFilter(tkaynak, "SOY", ui::toEngine(Edit3->text()));
}

void TForm1::Button2Click() {
    // The boxes map one to one onto CopyChoice in on-screen order; the exams box covers three
    // tables.
    studentmover::CopyChoice choice;
    choice.card = CheckBox1->isChecked();
    choice.payment = CheckBox2->isChecked();
    choice.programme = CheckBox3->isChecked();
    choice.exams = CheckBox4->isChecked();
    choice.charges = CheckBox5->isChecked();
    choice.tasks = CheckBox6->isChecked();
    choice.notes = CheckBox7->isChecked();
    // The folders of the open trainee tables are what LastCard stores on a card copy and compares,
    // ignoring letter case, on a detail-only copy.
    const studentmover::Sides sides{studentmover::folderOf(tkaynak.tableName()),
                                    studentmover::folderOf(thedef.tableName())};
    // yeniulas is a form member, so the card record survives between clicks. The Yes/No question
    // appears only when a card is being copied.
    const auto refusal = studentmover::copyStudent(pairTables(), choice, sides, yeniulas, [] {
        return ui::messageBox(QStringLiteral("Kursiyer Grubu Aktarılsın mı?"), kBilgi,
                              ui::Buttons::YesNo) == ui::Answer::Yes;
    });
    using studentmover::Refusal;
    switch (refusal) {
        // Also reached when nothing is ticked, since copyStudent then returns None without writing
        // anything.
        case Refusal::None:
            ui::showMessage(QStringLiteral("Bilgiler Aktarıldı!"));
            return;
        // Every refusal is returned before any write, so each of these messages can say that
        // nothing was copied.
        case Refusal::NoTrainee:
            ui::messageBox(
                QStringLiteral(
                    "Kaynak listesinde aktarılacak kursiyer yok. Hiçbir bilgi aktarılmadı."),
                kBilgi, ui::Buttons::Ok);
            return;
        case Refusal::NoCard:
            ui::messageBox(
                QStringLiteral(
                    "Detay bilgilerinin bağlanacağı kursiyer kartı yok: bu çalışmada henüz "
                    "kart aktarılmadı. Önce \"Öğrenci Genel Bilgileri\" işaretliyken "
                    "kursiyer kartını aktarın. Hiçbir bilgi aktarılmadı."),
                kBilgi, ui::Buttons::Ok);
            return;
        case Refusal::OtherCard:
            ui::messageBox(
                QStringLiteral(
                    "Son aktarılan kursiyer kartı seçili kursiyere veya bu hedef dosyaya ait "
                    "değil. Önce \"Öğrenci Genel Bilgileri\" işaretliyken bu kursiyerin "
                    "kartını aktarın. Hiçbir bilgi aktarılmadı."),
                kBilgi, ui::Buttons::Ok);
            return;
    }
}
