/*
 * A main window that lists due instalments from data.Query1 in a grid and queues SMS reminders
 * into data.Table1, one row at a time or the whole list. The editor holds the template with LF
 * line breaks; templateText converts it to engine form (CR LF, code page 1254) and shown converts
 * it back, so Label4 counts engine bytes. The constructor builds the widgets, connects the
 * handlers, opens both datasets and finally runs FormCreate. Each send reads recipient() and
 * templateText() at the moment of the click.
 */
#include "unit1.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>

#include "os/locale.h"
#include "ui/application.h"
#include "ui/messages.h"

using debtsms::Recipient;

namespace {

// The editor holds single-character line breaks; templateText restores CR LF, so a template
// survives the round trip unchanged.
QString shown(const std::string& engineText) {
    QString text = ui::fromEngine(engineText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ödemesi Olanlara Sms Gönderme"));
    // There is no maximize button; together with setFixedSize this keeps the minimum and maximum
    // sizes equal.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    GroupBox1 = new QGroupBox(QStringLiteral("Ödeme Tarihi"), this);
    GroupBox1->setGeometry(8, 8, 420, 78);
    Label3 = new QLabel(QStringLiteral("Tarih"), GroupBox1);
    Label3->setGeometry(10, 44, 40, 24);
    Label1 = new QLabel(QStringLiteral("Başlangıç"), GroupBox1);
    Label1->setGeometry(56, 20, 130, 20);
    Label2 = new QLabel(QStringLiteral("Bitiş"), GroupBox1);
    Label2->setGeometry(194, 20, 130, 20);
    tar1 = new ui::DatePicker(GroupBox1);
    tar1->setObjectName(QStringLiteral("tar1"));
    tar1->setGeometry(56, 42, 130, 26);
    tar2 = new ui::DatePicker(GroupBox1);
    tar2->setObjectName(QStringLiteral("tar2"));
    tar2->setGeometry(194, 42, 130, 26);
    SpeedButton1 = new QToolButton(GroupBox1);
    SpeedButton1->setText(QStringLiteral("Tamam"));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setGeometry(334, 40, 76, 30);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(436, 8, 420, 110);
    // Set before textChanged is connected, so the count is not updated here; FormCreate calls
    // Memo1Change explicitly.
    Memo1->setPlainText(shown(debtsms::studentTemplate()));

    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(8, 92, 200, 56);
    // The buttons get ids 0 and 1; recipient() maps id 1 to Guardian and any other id to Student.
    radioItems_ = new QButtonGroup(this);
    const QString items[2] = {QStringLiteral("Öğrenciye"), QStringLiteral("Veliye")};
    for (int i = 0; i < 2; ++i) {
        RadioGroup1Items[i] = new QRadioButton(items[i], RadioGroup1);
        RadioGroup1Items[i]->setGeometry(10 + 92 * i, 16, 90, 26);
        radioItems_->addButton(RadioGroup1Items[i], i);
    }
    // Checked before idToggled is connected, so RadioGroup1Click does not run during construction.
    RadioGroup1Items[0]->setChecked(true);

    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setText(QStringLiteral("Sms Gönder"));
    SpeedButton2->setGeometry(216, 100, 110, 44);

    GroupBox2 = new QGroupBox(QStringLiteral("Karakter Sayısı"), this);
    GroupBox2->setGeometry(334, 92, 94, 56);
    Label4 = new QLabel(GroupBox2);
    Label4->setGeometry(10, 22, 74, 24);

    DBGrid1 = new ui::DbGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(8, 156, 848, 320);
    DBGrid1->setGridReadOnly(true);
    DBGrid1->setEditing(false);
    DBGrid1->setTitles(true);
    DBGrid1->setIndicator(true);
    DBGrid1->setRowSelect(true);
    setFixedSize(864, 484);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TForm1::Memo1Change);
    // idToggled fires for the button being unchecked as well as the one being checked; filtering
    // on checked runs the handler once per change.
    connect(radioItems_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) RadioGroup1Click();
    });
    connect(DBGrid1, &ui::DbGrid::dblClick, this, &TForm1::DBGrid1DblClick);
    // A double click on the column titles is one on the grid too: it acts on the current row.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int) { DBGrid1DblClick(); });

    // Datasets stored as active open while the window is created.
    data.Query1.open();
    data.Table1.open();
    DBGrid1->setDataSource(&data.DataSource1);
    DBGrid1->setColumns({{QStringLiteral("ad"), QStringLiteral("Adı"), 110},
                         {QStringLiteral("soy"), QStringLiteral("Soyadı"), 110},
                         {QStringLiteral("V_ADSOYAD"), QStringLiteral("Veli Adı"), 150},
                         {QStringLiteral("toplamborc"), QStringLiteral("Toplam Borç"), 110,
                          Qt::AlignRight | Qt::AlignVCenter},
                         {QStringLiteral("cep_tel"), QStringLiteral("Cep Telefonu"), 145},
                         {QStringLiteral("v_ceptel"), QStringLiteral("Veli Cep Telefonu"), 145}});
    // FormCreate runs last, after every widget and connection exists, and goes through the guarded
    // call; the dataset opens above are not guarded.
    ui::Application::guarded([this] { FormCreate(); });
}

// The result's size() is the byte count Label4 shows: a typed Return adds two bytes, and a Ş adds
// one.
std::string TForm1::templateText() const {
    QString text = Memo1->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ui::toEngine(text);
}

Recipient TForm1::recipient() const {
    return radioItems_->checkedId() == 1 ? Recipient::Guardian : Recipient::Student;
}

// Setting the pickers does not requery, because SpeedButton1Click is connected only to the button.
void TForm1::FormCreate() {
    Memo1Change();
    // The list keeps every due date until "Tamam", although both pickers show today.
    tar1->setDate(QDate::currentDate());
    tar2->setDate(QDate::currentDate());
}

// Both picker days are passed as the range; the tests show that instalments on either end date are
// kept.
void TForm1::SpeedButton1Click() { data.setDueRange(tar1->dayNumber(), tar2->dayNumber()); }

void TForm1::RadioGroup1Click() {
    // What was typed into the template is replaced without a question.
    Memo1->setPlainText(shown(debtsms::defaultTemplate(recipient())));
}

// Also runs via textChanged when RadioGroup1Click replaces the text; switching to the guardian
// template shows 130.
void TForm1::Memo1Change() { Label4->setText(QString::number(templateText().size())); }

void TForm1::SpeedButton2Click() {
    const Recipient kind = recipient();
    // A closed list stops here with the framework's error; nothing was begun.
    data.Query1.checkActive();
    int queued = 0;
    try {
        // queueAll updates queued by reference as it posts; if the second post fails, queued is
        // left at 1.
        debtsms::queueAll(data.Query1, data.Table1, templateText(), kind, debtsms::localNow,
                          queued);
    } catch (...) {
        // The error box comes first, then the report of how many were queued.
        ui::Application::showException(std::current_exception());
        // The reminders posted before the error stay in the outbox: say how many they are.
        ui::showMessage(
            QStringLiteral("Gönderim yarıda kaldı! Kuyruğa alınan mesaj sayısı: %1").arg(queued));
        return;
    }
    ui::showMessage(QStringLiteral("Gönderim Tamamlandı!"));
}

void TForm1::DBGrid1DblClick() {
    // Without a row there is nothing to send: no question and no report.
    if (!data.Query1.active() || data.Query1.isEmpty()) return;
    if (ui::messageDlg(QStringLiteral("Mesaj Gönderilsin mi?"), ui::DialogType::Confirmation,
                       ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    // dueRow reads Query1's current row, which the grid's click has made the row under the cursor.
    debtsms::queueReminder(data.Table1, templateText(), recipient(), debtsms::dueRow(data.Query1),
                           debtsms::localNow);
    ui::showMessage(QStringLiteral("Gönderim Tamamlandı!"));
}
