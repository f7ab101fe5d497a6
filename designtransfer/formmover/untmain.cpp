/*
 * Builds the main window: a folder edit with a browse dialog for each side, grids of the forms and
 * variants of both FormSides, an open button, two copy buttons and a close button. The open button
 * closes every table, points both sides at the typed folders (after ui::toEngine) and reopens
 * them, left side first. Each copy button asks a Yes/No question; only Yes calls copyVariant in
 * that direction, and a CopyRefused becomes an error box. FormStorage keeps the window placement
 * and both folder texts between runs.
 */
#include "untmain.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <filesystem>

#include "db/session.h"
#include "os/path.h"
#include "ui/application.h"
#include "ui/messages.h"

namespace fs = std::filesystem;

namespace {

std::vector<ui::GridColumn> formColumns() {
    return {{"FORMADI", "FORMADI", 220}, {"CINS", "CINS", 90}};
}
std::vector<ui::GridColumn> variantColumns() {
    return {{"REPORTNAME", "REPORTNAME", 180}, {"BITMAPFILE", "BITMAPFILE", 140}};
}

ui::DbGrid* makeGrid(db::DataSource* source, std::vector<ui::GridColumn> columns) {
    auto* grid = new ui::DbGrid;
    grid->setDataSource(source);
    grid->setColumns(std::move(columns));
    grid->setRowSelect(true);
    grid->setEditing(false);
    grid->setConfirmDelete(true);  // Ctrl+Delete asks first
    return grid;
}

// The folder dialog opens in the folder the edit names: its Windows-form text goes through the
// drive map to the host folder, and a folder that does not exist opens its nearest existing
// parent. A drive without a mapping leaves the dialog's own start.
std::optional<QString> chooseFolder(QWidget* parent, const QString& current) {
    // Left empty when the text cannot be resolved, which makes the dialog use its own start
    // folder.
    QString start;
    // Any exception from resolving the text is swallowed, so a bad text only loses the start
    // folder and never stops the dialog from opening.
    try {
        fs::path host =
            os::resolvePath(ui::toEngine(current), db::Session::instance().config().driveMap());
        std::error_code ec;
        while (!fs::is_directory(host, ec) && host.has_relative_path()) host = host.parent_path();
        // A relative result is not used as the start folder.
        if (fs::is_directory(host, ec) && host.is_absolute())
            start = QString::fromStdString(host.string());
    } catch (const std::exception&) {
    }
    const QString folder = QFileDialog::getExistingDirectory(parent, QString(), start);
    // A cancelled dialog returns an empty string; nullopt then leaves the edit's text unchanged.
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

ui::FolderEdit* makeFolderEdit(const QString& text) {
    auto* edit = new ui::FolderEdit;
    // The chooser receives the edit's current text and parents the dialog to the edit.
    edit->setChooser([edit](const QString& current) { return chooseFolder(edit, current); });
    edit->setText(text);
    edit->lineEdit()->setFocusPolicy(Qt::ClickFocus);  // outside the Tab order
    edit->browseButton()->setFocusPolicy(Qt::NoFocus);
    return edit;
}

QToolButton* makePictureButton(const QString& caption, QStyle::StandardPixmap picture,
                               QWidget* owner) {
    auto* b = new QToolButton;
    b->setText(caption);
    b->setIcon(owner->style()->standardIcon(picture));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumWidth(110);
    return b;
}

}  // namespace

// Sets the default folder texts and builds the layout. It also connects the buttons and registers
// the stored values; restoring waits until the window is shown.
TFrmMain::TFrmMain(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Tanımlı Form Transfer Modülü"));
    Label2 = new QLabel(QStringLiteral("Kaynak Dosyaların Bulunduğu Klasör"));
    Dir1 = makeFolderEdit(QStringLiteral("C:\\zerna.win\\personel\\data\\Yeni"));
    Label3 = new QLabel(QStringLiteral("Hedef Dosyalarn Bulunduğu Klasör"));
    Dir2 = makeFolderEdit(QStringLiteral("C:\\zerna.win\\personel\\data\\Parametre"));
    // The grids show rows of the sides' data sources, so they follow whatever the open button
    // later opens.
    DBGrid1 = makeGrid(&left.DsFormTop, formColumns());
    DBGrid2 = makeGrid(&left.DsFormAlt, variantColumns());
    DBGrid3 = makeGrid(&right.DsFormTop, formColumns());
    DBGrid4 = makeGrid(&right.DsFormAlt, variantColumns());
    Button1 = new QPushButton(QStringLiteral("Dosyaları Aç"));
    Button1->setMinimumWidth(110);
    bthedefaktar = makePictureButton(QStringLiteral("Hedefe Aktar"), QStyle::SP_ArrowRight, this);
    kaynakaktar = makePictureButton(QStringLiteral("Kaynağa Aktar"), QStyle::SP_ArrowLeft, this);
    Button4 = new QPushButton(QStringLiteral("Kapat"));

    auto* sides = new QGridLayout;
    sides->addWidget(Label2, 0, 0);
    sides->addWidget(Dir1, 1, 0);
    sides->addWidget(DBGrid1, 2, 0);
    sides->addWidget(DBGrid2, 3, 0);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(bthedefaktar);
    middle->addWidget(kaynakaktar);
    middle->addStretch();
    // The copy buttons sit in their own column, spanning the form and variant grid rows between
    // the two sides.
    sides->addLayout(middle, 2, 1, 2, 1);
    sides->addWidget(Label3, 0, 2);
    sides->addWidget(Dir2, 1, 2);
    sides->addWidget(DBGrid3, 2, 2);
    sides->addWidget(DBGrid4, 3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(Button4);
    auto* main = new QVBoxLayout(this);
    main->addLayout(sides);
    main->addLayout(buttons);
    resize(900, 600);
    // Centres the window on the primary screen. A stored placement, restored when the window is
    // shown, overrides this.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(Button1, &QPushButton::clicked, this, &TFrmMain::Button1Click);
    connect(bthedefaktar, &QToolButton::clicked, this, &TFrmMain::bthedefaktarClick);
    connect(kaynakaktar, &QToolButton::clicked, this, &TFrmMain::kaynakaktarClick);
    connect(Button4, &QPushButton::clicked, this, &TFrmMain::Button4Click);

    // Placement and both folder texts, restored when shown and written when closed.
    Fs1 = new ui::FormStorage(this, QStringLiteral("PersonelFormTransfer"),
                              QStringLiteral("TFrmMain"));
    // The getter is read when the window closes and the setter is called when it is shown, so both
    // texts survive between runs.
    Fs1->addValue(
        QStringLiteral("Dir1.Text"), [this] { return Dir1->text(); },
        [this](const QString& v) { Dir1->setText(v); });
    Fs1->addValue(
        QStringLiteral("Dir2.Text"), [this] { return Dir2->text(); },
        [this](const QString& v) { Dir2->setText(v); });
}

// Every table is closed first, so each one reopens under the newly typed folder rather than
// keeping the old one.
void TFrmMain::Button1Click() {
    for (FormSide* side : {&left, &right})
        for (db::Table* t : side->tables()) t->close();
    // Left is set and opened before right; when the right folder lacks a table, the left side is
    // already open.
    left.setFolder(ui::toEngine(Dir1->text()));
    right.setFolder(ui::toEngine(Dir2->text()));
    // Stops at the first table that cannot open; those before it stay open.
    for (FormSide* side : {&left, &right})
        for (db::Table* t : side->tables()) t->open();
}

void TFrmMain::copyAfterQuestion(FormSide& from, FormSide& to, const QString& question) {
    // Only Yes copies: No, Esc and closing the box leave both folders as they are.
    if (ui::messageDlg(question, ui::DialogType::Confirmation, ui::Buttons::YesNo) !=
        ui::Answer::Yes)
        return;
    // Only CopyRefused is caught here; any other exception from the copy leaves this method.
    try {
        copyVariant(from, to);
    } catch (const CopyRefused& refused) {
        // The refusal's text is shown as an error box with a single Ok button.
        ui::messageDlg(QString::fromUtf8(refused.what()), ui::DialogType::Error, ui::Buttons::Ok);
    }
}

// Copies from the left (source) side to the right (target) side; "\r" splits the question into two
// lines.
void TFrmMain::bthedefaktarClick() {
    copyAfterQuestion(
        left, right,
        QStringLiteral(
            "Seçtiğiniz Form, Hedef Dosyalara Kopyalanacaktır.\rİşlemi Onaylıyor musunuz?"));
}

// The same question and copy in the opposite direction, from the right side back to the left.
void TFrmMain::kaynakaktarClick() {
    copyAfterQuestion(
        right, left,
        QStringLiteral(
            "Seçtiğiniz Form, Kaynak Dosyalara Kopyalanacaktır.\rİşlemi Onaylıyor musunuz?"));
}

// Closing hides the window, and FormStorage then writes the placement and folder texts.
void TFrmMain::Button4Click() { close(); }
