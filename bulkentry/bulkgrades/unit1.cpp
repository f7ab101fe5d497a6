/*
 * Sets up the bulk grade window. tkursiyer and tprg are configured as master and detail through
 * dskursiyer, opened, and shown in two grids. The group edit reads GRUP_ADI from the group list's
 * data source once setGroupList has been called. The "?" button opens that list. "Bul" and closing
 * the window both first write any open edits through writePending, and Bul filters the tables only
 * when that succeeds. Button handlers run inside Application::guarded.
 */
#include "unit1.h"

#include <QCloseEvent>

#include "grades.h"
#include "ui/application.h"

namespace {

QLabel* label(const QString& text, QWidget* parent, const QRect& at) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(at);
    return l;
}

}  // namespace

// tkursiyer is bound to dskursiyer before setUpGrades makes tprg its detail through that source,
// and both tables are open before the grids are given their sources.
TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    bulkentry::setUpTrainees(tkursiyer);
    dskursiyer.setDataSet(&tkursiyer);
    bulkentry::setUpGrades(tprg, &dskursiyer);
    dsprg.setDataSet(&tprg);
    // Stored active: they open while the window is created.
    tkursiyer.open();
    tprg.open();

    setWindowTitle(QStringLiteral("ÖĞRENCİ TOPLU NOT GİRME EKRANI"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(760, 520);

    Label1 = label(QStringLiteral("İşlem Yapılacak Grup"), this, {12, 10, 320, 20});
    dbgrup = new ui::DbEdit(this);
    dbgrup->setGeometry(12, 32, 320, 26);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("?"));
    SpeedButton1->setGeometry(334, 32, 26, 26);
    Label2 = label(QStringLiteral("Tarih"), this, {374, 10, 120, 20});
    tarih = new ui::DatePicker(this);
    tarih->setGeometry(374, 32, 130, 26);
    tarih->setDate(QDate(2007, 1, 11));
    bul = new QPushButton(QStringLiteral("Bul"), this);
    bul->setGeometry(516, 30, 100, 30);

    DBGrid1 = new ui::DbGrid(this);
    DBGrid1->setGeometry(12, 72, 470, 436);
    DBGrid1->setDataSource(&dskursiyer);
    DBGrid1->setColumns({{QStringLiteral("AD"), {}, 120},
                         {QStringLiteral("SOY"), {}, 120},
                         {QStringLiteral("GRUBU"), {}, 190}});
    DBGrid1->setTitles(true);
    DBGrid1->setIndicator(true);
    DBGrid1->setConfirmDelete(false);  // the trainee goes at once, without a question

    DBGrid2 = new ui::DbGrid(this);
    DBGrid2->setGeometry(494, 72, 254, 436);
    DBGrid2->setDataSource(&dsprg);
    DBGrid2->setColumns({{QStringLiteral("TARIH"), {}, 110}, {QStringLiteral("PUAN"), {}, 80}});
    DBGrid2->setTitles(true);
    DBGrid2->setIndicator(false);
    DBGrid2->setConfirmDelete(true);

    connect(bul, &QPushButton::clicked, this,
            [this] { ui::Application::guarded([this] { bulClick(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { ui::Application::guarded([this] { SpeedButton1Click(); }); });
}

void TForm1::setGroupList(TForm2* form2) {
    Form2 = form2;
    // A null form2 leaves the edit without a source; the field name is set either way.
    dbgrup->setDataSource(form2 ? &form2->DataSource1 : nullptr);
    dbgrup->setDataField(QStringLiteral("GRUP_ADI"));
}

void TForm1::SpeedButton1Click() {
    if (Form2) Form2->ShowModal();
}

bool TForm1::writePending() {
    // Each grid's cell editor is committed to its row first; a refusal in the grades grid returns
    // at once and skips the trainee grid.
    if (!DBGrid2->postEdits() || !DBGrid1->postEdits()) return false;
    try {
        // tprg is posted before tkursiyer. An exception from either is shown here and turned into
        // false, so callers stop instead of going on.
        bulkentry::postPending(tprg);
        bulkentry::postPending(tkursiyer);
        return true;
    } catch (...) {
        ui::Application::showException(std::current_exception());
        return false;
    }
}

void TForm1::bulClick() {
    if (!writePending()) return;
    // The group text is converted to the engine's encoding and the date passed as a day number; a
    // refused value returns above and leaves the filters as they were.
    bulkentry::searchGroup(tkursiyer, tprg, ui::toEngine(dbgrup->text()), tarih->dayNumber());
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A refused value keeps the window open for correction or Esc.
    if (!writePending()) {
        // Ignoring the event keeps the window open; only a successful write lets the base class
        // close it.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
