#include "unit1.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include "db/error.h"
#include "ui/application.h"

using namespace meisstats;

namespace {

// One captioned box of the result area, its column heads and the names of its cells.
struct ColumnGroup {
    const char* box;
    const char* caption;
    const char* totalBox;
    std::vector<std::pair<const char*, const char*>> heads;  // name, text
    std::vector<int> columns;                                // result columns, left to right
    const char* cellNames[TForm1::kRows][3];
};

const std::vector<ColumnGroup>& columnGroups() {
    using T = TForm1;
    static const std::vector<ColumnGroup> groups = {
        {"GroupBox1",
         "Genel Toplam",
         "GroupBox7",
         {{"Label43", "T"}, {"Label3", "E"}, {"Label4", "K"}},
         {0, 1, 2},
         {{"Label44", "Label41", "Label42"},
          {"Label47", "Label45", "Label46"},
          {"Label61", "Label59", "Label60"},
          {"Label11", "Label14", "Label17"}}},
        {"GroupBox2",
         "İlkokul",
         "GroupBox8",
         {{"Label6", "E"}, {"Label7", "K"}},
         {T::column(Ilkokul, Male), T::column(Ilkokul, Female)},
         {{"Label20", "Label21"},
          {"Label31", "Label32"},
          {"Label49", "Label50"},
          {"Label62", "Label63"}}},
        {"GroupBox3",
         "İlköğretim - OrtaOkul",
         "GroupBox9",
         {{"Label9", "E"}, {"Label10", "K"}},
         {T::column(Ilkogretim, Male), T::column(Ilkogretim, Female)},
         {{"Label22", "Label23"},
          {"Label33", "Label34"},
          {"Label51", "Label52"},
          {"Label64", "Label65"}}},
        {"GroupBox4",
         "Lise",
         "GroupBox10",
         {{"Label12", "E"}, {"Label13", "K"}},
         {T::column(Lise, Male), T::column(Lise, Female)},
         {{"Label24", "Label25"},
          {"Label35", "Label36"},
          {"Label53", "Label54"},
          {"Label66", "Label67"}}},
        {"GroupBox6",
         "Fakülte",
         "GroupBox12",
         {{"Label18", "E"}, {"Label19", "K"}},
         {T::column(Fakulte, Male), T::column(Fakulte, Female)},
         {{"Label28", "Label29"},
          {"Label39", "Label40"},
          {"Label57", "Label58"},
          {"Label70", "Label71"}}},
        {"GroupBox13",
         "Diğer...",
         "GroupBox14",
         {{"Label73", "E"}, {"Label74", "K"}},
         {T::column(Diger, Male), T::column(Diger, Female)},
         {{"Label75", "Label76"},
          {"Label77", "Label78"},
          {"Label79", "Label80"},
          {"Label81", "Label82"}}},
    };
    return groups;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setAlignment(align);
    return label;
}

constexpr int kCellWidth = 40, kCellHeight = 22;
constexpr int kAreaTop = 292, kRowCaptionWidth = 112;

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Meis İstatistik Raporu - Zede Dudaririre"));
    // Fixed single border: system menu and minimize only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    DBGrid1 = new ui::DbGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(8, 8, 560, 270);
    DBGrid1->setEditing(false);
    DBGrid1->setRowSelect(true);
    DBGrid1->setIndicator(true);
    DBGrid1->setConfirmDelete(true);

    GroupBox5 = new QGroupBox(this);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    GroupBox5->setGeometry(580, 8, 300, 270);
    Label5 =
        makeLabel(GroupBox5, "Label5", QStringLiteral("Kayıt Tarihi Aralığı"), {12, 12, 276, 20});
    tar1 = new ui::DatePicker(GroupBox5);
    tar1->setObjectName(QStringLiteral("tar1"));
    tar1->setGeometry(12, 34, 134, 26);
    tar2 = new ui::DatePicker(GroupBox5);
    tar2->setObjectName(QStringLiteral("tar2"));
    tar2->setGeometry(154, 34, 134, 26);
    Label8 = makeLabel(GroupBox5, "Label8", QStringLiteral("Kayıtlı Program"), {12, 72, 276, 20});
    DBLookupComboBox1 = new ui::DbLookupComboBox(GroupBox5);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setGeometry(12, 94, 276, 26);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                              QStringLiteral("Filtrele"), GroupBox5);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(12, 140, 134, 34);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                              QStringLiteral("İstatistik"), GroupBox5);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(154, 140, 134, 34);
    Label1 =
        makeLabel(GroupBox5, "Label1", QStringLiteral("Kursiyer Sayısı : "), {12, 196, 276, 22});

    buildResultArea();
    // The list and the filter box share the width of the result area.
    GroupBox5->move(width() - 8 - GroupBox5->width(), GroupBox5->y());
    DBGrid1->resize(GroupBox5->x() - 8 - DBGrid1->x(), DBGrid1->height());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(tar1, &ui::DatePicker::changed, this, &TForm1::tar1Change);
    connect(tar2, &ui::DatePicker::changed, this, &TForm1::tar1Change);
    connect(DBLookupComboBox1, &ui::DbLookupComboBox::closeUp, this,
            [this](bool) { tar1Change(); });

    // Datasets stored as active open while the window is created, Query1 first, so that the
    // password is registered before any table opens. A refused password is shown and the
    // window opens all the same; any other error ends the program.
    data.Query1.beforeOpen = [this](db::Dataset&) { Query1BeforeOpen(); };
    for (db::Dataset* dataset :
         {static_cast<db::Dataset*>(&data.Query1), static_cast<db::Dataset*>(&data.Table1)}) {
        try {
            dataset->open();
        } catch (const db::DatabaseError& e) {
            if (e.kind() != db::DatabaseError::Kind::InvalidPassword) throw;
            ui::Application::showException(std::current_exception());
        }
    }
    DBGrid1->setDataSource(&data.DataSource1);
    // Titled with the field names.
    DBGrid1->setColumns({{QStringLiteral("KAYIT_TARIHI"), {}, 110},
                         {QStringLiteral("AD"), {}, 220},
                         {QStringLiteral("SOY"), {}, 220}});
    DBLookupComboBox1->setListSource(&data.DataSource2);
    DBLookupComboBox1->setKeyField(QStringLiteral("ULAS"));
    DBLookupComboBox1->setListField(QStringLiteral("ACIKLAMA"));
    showProgrammeUsed();

    ui::Application::guarded([this] { FormCreate(); });
}

void TForm1::buildResultArea() {
    const char* const rowCaptions[kRows][2] = {{"Label2", "18-22 Yaş Arası"},
                                               {"Label30", "23-44 Yaş Arası"},
                                               {"Label48", "45 Yaş Üstü"},
                                               {"Label72", "Toplam"}};
    const int headTop = 22, firstRowTop = headTop + kCellHeight,
              boxHeight = firstRowTop + 3 * kCellHeight + 8;
    const int totalTop = kAreaTop + boxHeight + 4, totalHeight = kCellHeight + 10;
    for (int r = 0; r < kRows; ++r) {
        const int top = r < 3 ? kAreaTop + firstRowTop + r * kCellHeight : totalTop + 5;
        makeLabel(this, rowCaptions[r][0], QString::fromUtf8(rowCaptions[r][1]),
                  {8, top, kRowCaptionWidth, kCellHeight});
    }
    int left = 8 + kRowCaptionWidth;
    for (const ColumnGroup& g : columnGroups()) {
        const int n = int(g.columns.size());
        // Six groups side by side fit a screen 1024 pixels wide.
        const int width = std::max(n * kCellWidth + 16, 144);
        const int cellsLeft = (width - n * kCellWidth) / 2;
        auto* box = new QGroupBox(QString::fromUtf8(g.caption), this);
        box->setObjectName(QString::fromLatin1(g.box));
        box->setGeometry(left, kAreaTop, width, boxHeight);
        auto* total = new QGroupBox(this);
        total->setObjectName(QString::fromLatin1(g.totalBox));
        total->setGeometry(left, totalTop, width, totalHeight);
        const Qt::Alignment center = Qt::AlignCenter;
        for (int i = 0; i < n; ++i) {
            const int x = cellsLeft + i * kCellWidth;
            makeLabel(box, g.heads[size_t(i)].first, QString::fromLatin1(g.heads[size_t(i)].second),
                      {x, headTop, kCellWidth, kCellHeight}, center);
            // Until the first "Filtrele" a cell shows the letter it was laid out with.
            const QString letter =
                g.heads[size_t(i)].second[0] == 'K' ? QStringLiteral("K") : QStringLiteral("E");
            for (int r = 0; r < kRows; ++r) {
                QWidget* parent = r < 3 ? static_cast<QWidget*>(box) : total;
                const int top = r < 3 ? firstRowTop + r * kCellHeight : 5;
                cells[r][g.columns[size_t(i)]] = makeLabel(
                    parent, g.cellNames[r][i], letter, {x, top, kCellWidth, kCellHeight}, center);
            }
        }
        left += width + 5;
    }
    setFixedSize(std::max(left + 2, 888), totalTop + totalHeight + 10);
}

void TForm1::FormCreate() {
    // The year comes from the date itself, not from characters of its text.
    const int y = QDate::currentDate().year();
    tar1->setDayNumber(os::parseDate("01.01." + std::to_string(y)));
    tar2->setDate(QDate::currentDate());
    bounds = birthBounds(y);
    BitBtn1->setEnabled(true);
    BitBtn2->setEnabled(false);
}

void TForm1::Query1BeforeOpen() { registerTablePassword(); }

void TForm1::showProgrammeUsed() {
    // The box shows the programme the filter will use: the row Table1 stands on.
    if (data.Table1.active() && !data.Table1.isEmpty())
        DBLookupComboBox1->setCurrentIndex(data.Table1.recNo() - 1);
}

void TForm1::BitBtn1Click() {
    // A programme list refused at start is opened again, so that its error shows rather than a
    // filter on no programme.
    if (!data.Table1.active()) {
        registerTablePassword();
        data.Table1.open();
        showProgrammeUsed();
    }
    filterTrainees(data.Query1, tar1->dayNumber(), tar2->dayNumber(),
                   data.Table1.fieldByName("KODU").asString());
    Label1->setText(QStringLiteral("Kursiyer Sayısı : ") +
                    QString::number(data.Query1.recordCount()));
    for (auto& row : cells)
        for (QLabel* cell : row) cell->setText(QStringLiteral("0"));
    BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(true);
}

void TForm1::writeBand(int row, const BandCounts& c) {
    const auto put = [&](int col, int n) { cells[row][col]->setText(QString::number(n)); };
    for (int e = 0; e < kEducationBoxes; ++e) {
        put(column(e, Male), c.education[Male][e]);
        put(column(e, Female), c.education[Female][e]);
    }
    put(1, c.total[Male]);
    put(2, c.total[Female]);
    put(0, c.total[Male] + c.total[Female]);
}

void TForm1::BitBtn2Click() {
    for (int r = 0; r < 3; ++r) writeBand(r, countBand(data.Query1, kBands[size_t(r)], bounds));
    // "Toplam" adds up the three band cells as they now read.
    for (int c = 0; c < kColumns; ++c) {
        std::int64_t sum = 0;
        for (int r = 0; r < 3; ++r) sum += os::parseInt(cells[r][c]->text().toStdString());
        cells[3][c]->setText(QString::number(sum));
    }
    BitBtn1->setEnabled(true);
    BitBtn2->setEnabled(false);
}

void TForm1::tar1Change() {
    BitBtn1->setEnabled(true);
    BitBtn2->setEnabled(false);
}
