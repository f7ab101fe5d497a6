/*
 * Builds the group list dialog that both programs share, on Query1 opened once in the constructor.
 * The Program variant adds a read-only row-select grid, a name filter box and Enter handling. When
 * a row is chosen, it copies the row's name, and on a double click its start date, into the main
 * window's targets, chosen by the Tag mark a main-window button set. The Grades variant only shows
 * the grid, whose current row the bulkgrades group edit displays through DataSource1. hideEvent
 * clears both marks on every close.
 */
#include "unit2.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "grouplist.h"
#include "pictures.h"
#include "ui/application.h"

QImage bulkentry::pictures::bannerImage() {
    return ui::decodeJpeg(QByteArray(reinterpret_cast<const char*>(banner), qsizetype(bannerSize)));
}

TForm2::TForm2(Variant variant, GroupListTargets targets, QWidget* parent)
    : QDialog(parent), variant_(variant), targets_(targets) {
    bulkentry::setUpGroupQuery(Query1);
    DataSource1.setDataSet(&Query1);
    Query1.open();  // stored active: the list is read once, at start

    const bool program = variant_ == Variant::Program;
    DBGrid1 = new ui::DbGrid(this);
    // The grid's manner first, so the current row is selected as the grid selects.
    if (program) {
        DBGrid1->setGridReadOnly(true);
        DBGrid1->setEditing(false);
        DBGrid1->setRowSelect(true);
        DBGrid1->setTitles(true);
        DBGrid1->setIndicator(true);
    }
    DBGrid1->setDataSource(&DataSource1);
    DBGrid1->setColumns({{QStringLiteral("GRUP_ADI"), {}, 250},
                         {QStringLiteral("BASLAMA_TARIHI"), {}, 110},
                         {QStringLiteral("AD"), {}, 110},
                         {QStringLiteral("SOY"), {}, 110}});
    // Wide enough for each title in the header's font ("BASLAMA_TARIHI" needs more than its data).
    for (int c = 0; c < 4; ++c)
        DBGrid1->setColumnWidth(
            c, std::max(DBGrid1->columnWidth(c), DBGrid1->horizontalHeader()->sectionSizeHint(c)));
    connect(DBGrid1, &ui::DbGrid::dblClick, this,
            [this] { ui::Application::guarded([this] { DBGrid1DblClick(); }); });
    if (program) {
        setWindowTitle(QStringLiteral("GRUP LİSTESİ"));
        setFixedSize(640, 420);
        DBGrid1->setGeometry(8, 8, 624, 330);
        // Returning true for Enter keeps the key from the grid's own handling.
        DBGrid1->onKeyDown = [this](QKeyEvent* e) { return DBGrid1KeyDown(e->key()); };
        Image2 = new ui::Picture(this);
        Image2->setGeometry(8, 346, 624, 22);
        Image2->setImage(bulkentry::pictures::bannerImage());
        Label6 = new QLabel(QStringLiteral("GRUP ADI"), Image2);
        Label6->setGeometry(6, 0, 300, 22);
        QFont bold = Label6->font();
        bold.setBold(true);
        Label6->setFont(bold);
        Label6->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        Edit1 = new QLineEdit(this);
        Edit1->setGeometry(8, 374, 300, 26);
        // The dialog watches Edit1, so Enter typed in the filter box picks the row just as it does
        // in the grid.
        Edit1->installEventFilter(this);
        connect(Edit1, &QLineEdit::textChanged, this,
                [this] { ui::Application::guarded([this] { Edit1Change(); }); });
        // The filter box comes first in the focus order.
        setTabOrder(Edit1, DBGrid1);
        Edit1->setFocus();
    } else {
        setWindowTitle(QStringLiteral("Form2"));
        resize(640, 400);
        DBGrid1->setGeometry(8, 8, 624, 384);
    }
}

void TForm2::ShowModal() {
    // show returns at once, so the caller carries on while the list stays open, and the pick
    // happens from the list's own events.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    // Edit1 exists only in the Program variant; it is focused directly when activation did not
    // take.
    if (Edit1 && !isActiveWindow()) Edit1->setFocus();
}

void TForm2::Edit1Change() { bulkentry::applyNameFilter(Query1, ui::toEngine(Edit1->text())); }

void TForm2::pick(bool withDate) {
    const bulkentry::GroupPick group = bulkentry::currentGroup(Query1);
    const QString name = ui::fromEngine(group.name);
    // Each edit is filled only when its button set Tag to 1; with both marks set, both edits get
    // the name.
    if (targets_.SpeedButton1 && targets_.SpeedButton1->Tag == 1 && targets_.Edit1)
        targets_.Edit1->setText(name);
    if (targets_.SpeedButton2 && targets_.SpeedButton2->Tag == 1) {
        if (targets_.Edit2) targets_.Edit2->setText(name);
        // A group without a start date leaves the training date as it was.
        if (withDate && group.startDate && targets_.DateTimePicker1)
            targets_.DateTimePicker1->setDayNumber(*group.startDate);
    }
}

void TForm2::DBGrid1DblClick() {
    // In the Grades variant a double click only closes the list; the group edit already follows
    // the current row.
    if (variant_ == Variant::Program) pick(true);
    close();
}

bool TForm2::DBGrid1KeyDown(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // Enter picks without the start date, so the training date is left as it was. An error in the
    // pick is shown, and the list closes anyway.
    ui::Application::guarded([this] { pick(false); });
    close();
    return true;
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress &&
        DBGrid1KeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // The list has no cancel button: Esc, which a dialog takes for one, closes nothing.
    if (event->matches(QKeySequence::Cancel)) return;
    QDialog::keyPressEvent(event);
}

void TForm2::hideEvent(QHideEvent* event) {
    // However the list closes, no button's mark stays set.
    if (targets_.SpeedButton1) targets_.SpeedButton1->Tag = 0;
    if (targets_.SpeedButton2) targets_.SpeedButton2->Tag = 0;
    QDialog::hideEvent(event);
}
