#include "unttransfer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "headingactions.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "untglobals.h"

namespace {

const char* const ButtonCaptions[6] = {
    "Hepsini Transfer Et",  "Bu Raporu Transfer Et", "Kapat",
    "Tüm Transferleri Sil", "Bu Transferi Sil",      "Bu Transferi Geri Yükle"};
const QStyle::StandardPixmap Glyphs[6] = {
    QStyle::SP_ArrowForward, QStyle::SP_FileDialogNewFolder, QStyle::SP_DialogCloseButton,
    QStyle::SP_TrashIcon,    QStyle::SP_DialogDiscardButton, QStyle::SP_BrowserReload};
const QColor ViewColours[2] = {QColor(221, 255, 221), QColor(255, 234, 234)};

bool askYes(const QString& text, ui::DialogType type) {
    return ui::messageDlg(text, type, ui::Buttons::YesNo) == ui::Answer::Yes;
}
void inform(const QString& text) {
    ui::messageDlg(text, ui::DialogType::Information, ui::Buttons::Ok);
}

ui::GradientPanel* sectionHeading(const QString& caption) {
    auto* p = new ui::GradientPanel;
    p->setColors(QColor(70, 110, 170), QColor(200, 215, 240));
    p->setCaption(caption);
    p->setFixedHeight(24);
    return p;
}

}  // namespace

TfrmTransfer::TfrmTransfer(const std::string& appDir, QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Rapor Transfer İşlemleri"));
    deRapor = new ui::FolderEdit;
    deTransfer = new ui::FolderEdit;
    edRapTop = new QComboBox;
    edRapTop->setEditable(false);  // list only
    edRapTop->setMaxVisibleItems(15);
    dbgr1 = new ui::DbGrid;
    dbgr1->setColumns({{"REPORTNAME", "  Rapor Adı", 250},
                       {"PRINTER_NAME", "  Yazıcı", 100, Qt::AlignCenter},
                       {"DEFAULT_RAPORTIPI", "  Tip", 50, Qt::AlignCenter}});
    dbgr1->setGridReadOnly(true);
    dbgr1->setRowSelect(true);
    dbgr1->onDrawCell = [this](ui::DrawCell& cell) { dbgr1DEFAULT_RAPORTIPICustomDrawCell(cell); };
    pnWarn = new ui::GradientPanel;
    pnWarn->setColors(QColor(200, 30, 30), QColor(255, 140, 140));
    pnWarn->setCaption(QStringLiteral("Hiç kayıt bulunamadı ! . . ."));
    pnWarn->setCaptionAlignment(Qt::AlignCenter);
    pnWarn->setFixedSize(260, 40);
    pnWarn->hide();
    pb1 = new ui::ProgressBar;
    pb1->bar()->setTextVisible(true);
    cbShowTransfer = new QCheckBox(QStringLiteral("Hedef Raporları Göster"));
    bt_1 = new QPushButton;
    bt_2 = new QPushButton;
    bt_3 = new QPushButton;
    for (QPushButton* b : {bt_1, bt_2, bt_3}) {
        b->setFlat(true);
        b->setIconSize(QSize(32, 32));
        b->setMinimumHeight(44);
    }

    auto* folders = new QGridLayout;
    folders->addWidget(new QLabel(QStringLiteral("Kaynak Dosyaları:")), 0, 0);
    folders->addWidget(deRapor, 0, 1);
    folders->addWidget(new QLabel(QStringLiteral("Hedef Dosyaları:")), 1, 0);
    folders->addWidget(deTransfer, 1, 1);
    auto* heading = new QHBoxLayout;
    heading->addWidget(new QLabel(QStringLiteral("Rapor Başlığı:")));
    heading->addWidget(edRapTop, 1);
    auto* middle = new QGridLayout;
    middle->addWidget(dbgr1, 0, 0);
    middle->addWidget(pnWarn, 0, 0, Qt::AlignCenter);  // over the middle of the grid
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {bt_1, bt_2, bt_3}) buttons->addWidget(b);
    auto* main = new QVBoxLayout(this);
    main->addWidget(sectionHeading(QStringLiteral("Dosya Konumları")));
    main->addLayout(folders);
    main->addWidget(sectionHeading(QStringLiteral("Mevcut Raporlar")));
    main->addLayout(heading);
    main->addLayout(middle, 1);
    main->addWidget(pb1);
    main->addWidget(cbShowTransfer);
    main->addLayout(buttons);
    resize(560, 560);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(edRapTop, &QComboBox::currentTextChanged, this, [this] { edRapTopChange(); });
    connect(cbShowTransfer, &QCheckBox::toggled, this, [this] { cbShowTransferChange(); });
    connect(dbgr1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TfrmTransfer::dbgr1TitleClick);
    connect(bt_1, &QPushButton::clicked, this, &TfrmTransfer::bt_1Click);
    connect(bt_2, &QPushButton::clicked, this, &TfrmTransfer::bt_2Click);
    connect(bt_3, &QPushButton::clicked, this, &TfrmTransfer::bt_3Click);
    qApp->installEventFilter(this);  // the window sees key presses before its controls

    fs1 = new ui::FormStorage(this, QStringLiteral("RAPTRANSFER.INI"), QStringLiteral("GENEL"),
                              ui::FormStorage::Position);
    FormCreate(appDir);
}

TfrmTransfer::~TfrmTransfer() { qApp->removeEventFilter(this); }

void TfrmTransfer::setDataModule(TDMT* dm) {
    dm_ = dm;
    dbgr1->setDataSource(&dm->dsRapAlt);
}

void TfrmTransfer::FormCreate(const std::string& appDir) {
    pb1->setPosition(0);
    fillPrgPaths(appDir);
}

void TfrmTransfer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TfrmTransfer::FormShow() {
    deRapor->setText(ui::fromEngine(PrgPaths.AppDir + "RAPORDB"));
    deTransfer->setText(ui::fromEngine(PrgPaths.TransferDir));
    cbShowTransferChange();
    dbgr1->setFocus();
}

void TfrmTransfer::cbShowTransferChange() {
    const int v = view();
    dm_->SetTablesActive(false);
    dm_->SetDatabaseFolder(v ? PrgPaths.TransferDir : PrgPaths.ReportDir);
    QPalette colours = dbgr1->palette();
    colours.setColor(QPalette::Base, ViewColours[v]);
    dbgr1->setPalette(colours);
    QPushButton* const buttons[3] = {bt_1, bt_2, bt_3};
    for (int k = 0; k < 3; ++k) {
        buttons[k]->setText(QString::fromUtf8(ButtonCaptions[v * 3 + k]));
        buttons[k]->setIcon(style()->standardIcon(Glyphs[v * 3 + k]));
    }
    dm_->SetTablesActive(true);
    {
        const QSignalBlocker quiet(edRapTop);
        edRapTop->clear();
        for (dm_->TblRapTop.first(); !dm_->TblRapTop.eof(); dm_->TblRapTop.next())
            edRapTop->addItem(ui::fromEngine(dm_->TblRapTop.fieldByName("ADI").asString()));
    }
    if (edRapTop->count() > 0) {
        {
            const QSignalBlocker quiet(edRapTop);
            edRapTop->setCurrentIndex(0);
        }
        edRapTopChange();
    }
    bt_1->setEnabled(!dm_->TblRapTop.isEmpty());
    if (dm_->TblRapTop.isEmpty()) {
        pnWarn->show();
        edRapTop->setCurrentIndex(-1);
        bt_2->setEnabled(false);
        bt_3->setEnabled(false);
    } else {
        pnWarn->hide();
    }
}

void TfrmTransfer::edRapTopChange() {
    dm_->TblRapTop.locate("ADI", db::Value(ui::toEngine(edRapTop->currentText())));
    const bool reports = !dm_->TblRapAlt.isEmpty();
    bt_2->setEnabled(reports);
    bt_3->setEnabled(reports);
}

void TfrmTransfer::LockButtons(bool restore) {
    QPushButton* const buttons[3] = {bt_1, bt_2, bt_3};
    for (int k = 0; k < 3; ++k) {
        if (restore) {
            buttons[k]->setEnabled(saved_[k]);
        } else {
            saved_[k] = buttons[k]->isEnabled();
            buttons[k]->setEnabled(false);
        }
    }
}

void TfrmTransfer::fieldNotCopied(const std::string& message) {
    ui::messageDlg(QString::fromStdString(message), ui::DialogType::Information, ui::Buttons::Ok);
}

// After an error the window goes back to its idle state on the folder it shows, and the user
// learns how far the work came.
void TfrmTransfer::afterError(const QString& what) {
    pb1->setPosition(0);
    try {
        cbShowTransferChange();
    } catch (const std::exception& e) {
        ui::messageDlg(ui::fromEngine(e.what()), ui::DialogType::Error, ui::Buttons::Ok);
    }
    ui::messageDlg(what, ui::DialogType::Error, ui::Buttons::Ok);
}

void TfrmTransfer::transferReports(bool all) {
    const TransferOutcome out = TransferReports(*dm_, *this, LastProgress, all);
    const auto names = [](const std::vector<std::string>& list) {
        QStringList shown;
        for (const std::string& name : list) shown << ui::fromEngine(name);
        return shown.isEmpty() ? QStringLiteral("yok") : shown.join(", ");
    };
    if (!out.error.empty()) {
        afterError(QStringLiteral("Transfer tamamlanamadı: %1\r\rTransfer edilen raporlar: %2\r"
                                  "Yarım kalan rapor (hedefte eksik satırlarla): \"%3\"\rTransfer "
                                  "edilmeyen raporlar: %4")
                       .arg(ui::fromEngine(out.error), names(out.done), ui::fromEngine(out.partial),
                            names(out.notDone)));
        return;
    }
    pb1->setPosition(0);
    if (all)
        inform(QStringLiteral("%1  raporlarının tamamı transfer edildi.")
                   .arg(ui::fromEngine(dm_->TblRapTop.fieldByName("ADI").asString())));
    else
        inform(QStringLiteral("\"%1\" raporu transfer edildi.").arg(ui::fromEngine(out.done[0])));
}

bool TfrmTransfer::stagingGuard(const db::Table& table) {
    if (table.databaseName() == PrgPaths.TransferDir) return true;
    ui::messageDlg(QStringLiteral("Önemli Hata: Geçici dosyalara bağlantı sağlanamadı !"),
                   ui::DialogType::Error, ui::Buttons::Ok);
    return false;
}

void TfrmTransfer::deleteHeading() {
    if (!stagingGuard(dm_->TblRapTop)) return;
    const QString heading = ui::fromEngine(dm_->TblRapTop.fieldByName("ADI").asString());
    if (!askYes(QStringLiteral(
                    "Dikkat !... \"%1\" isimli rapor ana başlığı ve buna bağlı *tüm alt raporlar* "
                    "silinecektir.\r\rDEVAM EDEYİM Mİ ?")
                    .arg(heading),
                ui::DialogType::Confirmation))
        return;
    LockButtons(false);
    const DeleteOutcome out = DeleteStagedHeading(*dm_, *this, [] {
        inform(QStringLiteral(
            "Tüm geçici veriler silindi. İlgili tablolarda genel düzenleme yapılacak."));
    });
    if (!out.error.empty()) {
        LockButtons(true);
        afterError(QStringLiteral("\"%1\" başlığının silinmesi tamamlanamadı (%2 sırasında): %3\r\r"
                                  "Hata öncesinde silinen satırlar silinmiş olarak kalır.")
                       .arg(heading, QString::fromStdString(out.step), ui::fromEngine(out.error)));
        return;
    }
    LockButtons(true);
    for (int i = 0; i < edRapTop->count(); ++i)
        if (edRapTop->itemText(i).compare(heading, Qt::CaseInsensitive) == 0) {
            const QSignalBlocker quiet(edRapTop);
            edRapTop->removeItem(i);
            break;
        }
    if (edRapTop->count() > 0) {
        {
            const QSignalBlocker quiet(edRapTop);
            edRapTop->setCurrentIndex(0);
        }
        edRapTopChange();
    } else {
        edRapTop->setCurrentIndex(-1);
        for (QPushButton* b : {bt_1, bt_2, bt_3}) b->setEnabled(false);
        pnWarn->show();
    }
    pb1->setPosition(0);
}

void TfrmTransfer::deleteReport() {
    if (!stagingGuard(dm_->TblRapAlt)) return;
    const QString report = ui::fromEngine(dm_->TblRapAlt.fieldByName("REPORTNAME").asString());
    if (!askYes(QStringLiteral(
                    "Dikkat !... \"%1\" isimli geçici rapor silinecektir. \r\rDEVAM EDEYİM Mİ ?")
                    .arg(report),
                ui::DialogType::Confirmation))
        return;
    try {
        dm_->TblRapAlt.remove();
    } catch (const std::exception& e) {
        afterError(QStringLiteral("\"%1\" raporunun silinmesi tamamlanamadı: %2\r\r"
                                  "Hata öncesinde silinen satırlar silinmiş olarak kalır.")
                       .arg(report, ui::fromEngine(e.what())));
        return;
    }
    const bool reports = !dm_->TblRapAlt.isEmpty();
    bt_2->setEnabled(reports);
    bt_3->setEnabled(reports);
}

void TfrmTransfer::bt_1Click() {
    if (view() == 1) return deleteHeading();
    if (!askYes(QStringLiteral("Seçili ana başlık altındaki tüm rapoar tasarımları transfer "
                               "edilecektir. Devam edeyim mi ?"),
                ui::DialogType::Information))
        return;
    transferReports(true);
}

void TfrmTransfer::bt_2Click() {
    if (view() == 1) return deleteReport();
    transferReports(false);
}

void TfrmTransfer::bt_3Click() {
    if (view() == 0) {
        close();
        return;
    }
    inform(
        QStringLiteral("Geri yükleme için hedef ve kaynak dosyalarının yerini değiştirip TRANSFER "
                       "seçeneğini kullanın"));
}

bool TfrmTransfer::FormKeyDown(int key) {
    if (key != Qt::Key_Escape) return false;
    if (view() == 0)
        close();  // also while "Kapat" is disabled
    else
        cbShowTransfer->setChecked(false);  // runs the view switch
    return true;
}

bool TfrmTransfer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && !QApplication::activeModalWidget())
        return FormKeyDown(static_cast<QKeyEvent*>(event)->key());
    return QWidget::eventFilter(watched, event);
}

void TfrmTransfer::closeEvent(QCloseEvent* event) {
    if (!askYes(QStringLiteral("Rapor transfer programı kapatılacaktır.\r\rDEVAM EDEYİM Mİ ?"),
                ui::DialogType::Confirmation)) {
        event->ignore();
        return;
    }
    if (dm_) {
        dm_->TblRapTop.close();
        dm_->TblRapAlt.close();
    }
    event->accept();
}

void TfrmTransfer::dbgr1DEFAULT_RAPORTIPICustomDrawCell(ui::DrawCell& cell) {
    if (!cell.field || cell.field->fieldName() != "DEFAULT_RAPORTIPI") return;
    if (cell.text == "1")
        cell.text = QStringLiteral("Grafik");
    else if (cell.text == "2")
        cell.text = QStringLiteral("Text");
}

void TfrmTransfer::dbgr1TitleClick(int column) {
    const std::vector<ui::GridColumn>& columns = dbgr1->columns();
    if (!dm_ || column < 0 || column >= static_cast<int>(columns.size())) return;
    // The grid shows the reports of one heading: they are ordered by the clicked column within
    // the heading, so the link to the heading holds. The order stays through view switches.
    dm_->TblRapAlt.setIndexFieldNames("ULASRAPORTOP;" + ui::toEngine(columns[column].fieldName));
    dbgr1->horizontalHeader()->setSortIndicatorShown(true);
    dbgr1->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
}
