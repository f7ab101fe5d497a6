/*
 * Builds the bulk programme window on three datasets. The status and code queries feed the two
 * lookup boxes through DataSource1 and DataSource2, and TPROGRAM receives the new rows. Bul runs
 * the trainee search into QKURSIYER and lists each result as a check item whose index stays tied
 * to its result row. Aktar passes the ticked indices and the chosen group, date, status and code
 * to bulkentry::transfer and reports the outcome. Before opening the group list, each "?" button
 * sets its Tag, which the list reads to decide which fields it fills.
 */
#include "unit1.h"

#include <QKeyEvent>
#include <QStyle>

#include "pictures.h"
#include "program.h"
#include "ui/application.h"
#include "ui/messages.h"

namespace {

QLabel* label(const QString& text, QWidget* parent, const QRect& at) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(at);
    return l;
}

// Bold white text on a transparent background, so the caption lies over the banner picture it is
// parented to.
QLabel* bannerCaption(const QString& text, QWidget* parent, const QRect& at) {
    QLabel* l = label(text, parent, at);
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return l;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    bulkentry::setUpStatusQuery(Qprogram);
    bulkentry::setUpCodeQuery(Qprgkod);
    bulkentry::setUpProgrammeTable(TPROGRAM);
    DataSource1.setDataSet(&Qprogram);
    DataSource2.setDataSet(&Qprgkod);
    // Stored active: they open while the window is created.
    Qprogram.open();
    Qprgkod.open();
    TPROGRAM.open();

    setWindowTitle(QStringLiteral("ÖĞRENCİ TOPLU PROGRAM AKTARMA EKRANI"));
    resize(660, 520);

    Label1 = label(QStringLiteral("İşlem Yapılacak Grup"), this, {12, 10, 300, 20});
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(12, 32, 300, 26);
    SpeedButton1 = new SpeedButton(this);
    SpeedButton1->setText(QStringLiteral("?"));
    SpeedButton1->setGeometry(314, 32, 26, 26);
    Label2 = label(QStringLiteral("Tarih"), this, {352, 10, 120, 20});
    tarih = new ui::DatePicker(this);
    tarih->setGeometry(352, 32, 130, 26);
    tarih->setDate(QDate(2007, 1, 11));
    bul = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                          QStringLiteral("Bul"), this);
    bul->setGeometry(494, 30, 100, 30);
    bul->setAutoDefault(true);  // a focused button takes Enter itself

    Image1 = new ui::Picture(this);
    Image1->setGeometry(0, 70, 660, 24);
    Image1->setImage(bulkentry::pictures::bannerImage());
    Label3 = bannerCaption(QStringLiteral("Kursiyer İsim Listesi"), Image1, {12, 0, 300, 24});
    Label4 = bannerCaption(QStringLiteral("Program Detayı"), Image1, {352, 0, 300, 24});

    SEC = new ui::CheckListBox(this);
    SEC->setGeometry(12, 100, 328, 408);

    Label5 = label(QStringLiteral("Yeni Grup : "), this, {352, 104, 290, 20});
    Edit2 = new QLineEdit(this);
    Edit2->setGeometry(352, 126, 262, 26);
    Edit2->setEnabled(false);  // filled only by the group list
    SpeedButton2 = new SpeedButton(this);
    SpeedButton2->setText(QStringLiteral("?"));
    SpeedButton2->setGeometry(616, 126, 26, 26);
    Label6 = label(QStringLiteral("Yeni Eğitim Tarihi"), this, {352, 164, 290, 20});
    DateTimePicker1 = new ui::DatePicker(this);
    DateTimePicker1->setGeometry(352, 186, 130, 26);
    DateTimePicker1->setDate(QDate(2007, 3, 24));
    Label7 = label(QStringLiteral("Durum"), this, {352, 224, 290, 20});
    DBLookupComboBox1 = new ui::DbLookupComboBox(this);
    DBLookupComboBox1->setGeometry(352, 246, 290, 26);
    Label8 = label(QStringLiteral("Kodu"), this, {352, 284, 290, 20});
    DBLookupComboBox2 = new ui::DbLookupComboBox(this);
    DBLookupComboBox2->setGeometry(352, 306, 290, 26);
    // Both lookups key on ULAS and show ACIKLAMA of their own query.
    for (auto [box, source] :
         {std::pair(DBLookupComboBox1, &DataSource1), std::pair(DBLookupComboBox2, &DataSource2)}) {
        box->setListSource(source);
        box->setKeyField(QStringLiteral("ULAS"));
        box->setListField(QStringLiteral("ACIKLAMA"));
        // The first row is what a transfer takes until the user chooses: show it as chosen.
        if (box->count() > 0) box->setCurrentIndex(0);
    }
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("Aktar"), this);
    BitBtn1->setGeometry(352, 470, 290, 36);
    // Being the default button lets Enter in the dialog layer press Aktar; keyPressEvent covers
    // Enter that reaches the window itself.
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);

    setTabOrder(Edit1, SpeedButton1);
    setTabOrder(SpeedButton1, tarih);
    setTabOrder(tarih, bul);
    setTabOrder(bul, SEC);
    setTabOrder(SEC, SpeedButton2);
    setTabOrder(SpeedButton2, DateTimePicker1);
    setTabOrder(DateTimePicker1, DBLookupComboBox1);
    setTabOrder(DBLookupComboBox1, DBLookupComboBox2);
    setTabOrder(DBLookupComboBox2, BitBtn1);

    connect(bul, &QPushButton::clicked, this,
            [this] { ui::Application::guarded([this] { bulClick(); }); });
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { ui::Application::guarded([this] { BitBtn1Click(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { ui::Application::guarded([this] { SpeedButton1Click(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this,
            [this] { ui::Application::guarded([this] { SpeedButton2Click(); }); });
}

// The pointers are widgets owned by this window. The group list keeps them, so main destroys the
// list before this window.
GroupListTargets TForm1::groupListTargets() {
    return {Edit1, Edit2, DateTimePicker1, SpeedButton1, SpeedButton2};
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Enter presses Aktar only while it is enabled, but the key is consumed either way and never
    // reaches the base handler.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (BitBtn1->isEnabled()) BitBtn1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::SpeedButton1Click() {
    // Tag 1 tells the group list to fill Edit1; the list's hideEvent sets it back to 0 when it
    // closes.
    SpeedButton1->Tag = 1;
    if (Form2) Form2->ShowModal();
}

void TForm1::SpeedButton2Click() {
    // Tag 1 tells the group list to fill Edit2 and, on a double click, the new training date.
    SpeedButton2->Tag = 1;
    if (Form2) Form2->ShowModal();
}

void TForm1::bulClick() {
    // The old list is cleared before the search, so a failed search leaves an empty list rather
    // than stale names.
    SEC->clear();
    bul->setEnabled(false);
    // "Bul" comes back however the search ends.
    struct Enable {
        QPushButton* b;
        ~Enable() { b->setEnabled(true); }
    } enable{bul};
    // Items are added in result order, so item i stands for result row i + 1 of QKURSIYER, which
    // transfer relies on.
    for (const std::string& name :
         bulkentry::search(QKURSIYER, ui::toEngine(Edit1->text()), tarih->dayNumber()))
        SEC->addItem(ui::fromEngine(name));
}

void TForm1::BitBtn1Click() {
    // Indices are collected in ascending order: ticks on items 0 and 2 give {0, 2}, which transfer
    // reads as QKURSIYER rows 1 and 3.
    std::vector<int> ticked;
    for (int i = 0; i < SEC->count(); ++i)
        if (SEC->checked(i)) ticked.push_back(i);
    // Qprgkod is passed as the codes and Qprogram as the statuses; transfer takes the KODU of each
    // one's current row.
    const bulkentry::TransferResult r =
        bulkentry::transfer(QKURSIYER, ticked, TPROGRAM, Qprgkod, Qprogram,
                            {ui::toEngine(Edit2->text()), DateTimePicker1->dayNumber()});
    // The engine's error is shown first, then the two counts. For example, five held rows with
    // three stored give "3" aktarılan and "2" çıkarıldı.
    if (r.error) {
        ui::Application::showException(r.error);
        ui::showMessage(
            QStringLiteral("Aktarım tamamlanamadı. Aktarılan kayıt: %1. Aktarılamayan %2 kayıt "
                           "bekleyen güncellemelerden çıkarıldı; tekrar aktarmadan önce listeyi "
                           "kontrol edin.")
                .arg(r.appended)
                .arg(r.dropped));
        return;
    }
    // This is also reached when nothing is ticked, as long as the empty commit raises nothing.
    ui::showMessage(QStringLiteral("Aktarım Tamamlandı"));
}
