#include "untmain.h"

#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <chrono>
#include <climits>
#include <cmath>

#include "recordcopy.h"
#include "ui/application.h"

namespace {

// The window's side of the copy. Waiting messages run after every record, but the figures
// reach the bar and the label only every few hundredths of a second: a repaint per 1024 bytes
// would cost far more than the copy.
class WindowHooks : public filesizer::CopyHooks {
public:
    explicit WindowHooks(TFrmMain& form) : form_(form) {}

    std::int64_t wantedSize() override {
        // A fraction is cut off toward zero; sizes beyond 64 bits stop at its ends.
        double v = std::trunc(form_.CeSize->value());
        if (v >= 9.2e18) return INT64_MAX;
        if (v <= -9.2e18) return INT64_MIN;
        return static_cast<std::int64_t>(v);
    }
    void copyStarted() override {
        form_.Pb1->setPosition(0);
        labelBefore_ = form_.Lb1->text();
    }
    void figuresBackTo(std::int64_t bytes, std::int64_t percent) override {
        pending_ = false;
        if (bytes == 0) {
            form_.Pb1->setPosition(0);
            form_.Lb1->setText(labelBefore_);
            return;
        }
        bytes_ = bytes;
        percent_ = percent;
        pending_ = true;
        show();
    }
    void recordCopied(std::int64_t bytes, std::int64_t percent) override {
        bytes_ = bytes;
        percent_ = percent;
        pending_ = true;
    }
    void letMessagesRun() override {
        auto now = std::chrono::steady_clock::now();
        if (!shownOnce_ || now - lastShown_ >= kInterval) {
            shownOnce_ = true;
            lastShown_ = now;
            show();
        }
        // Messages posted inside the program (queued calls, repaints, a size typed into the
        // edit, the close of the window) are looked for after every record: a look at an empty
        // queue costs tens of nanoseconds. The window system's own queue (input, timers) can
        // only be looked at with a system call, several microseconds on a busy machine, as long
        // as the record's copy; it is looked at every millisecond, far below what a person
        // notices, and not half a million times for 512 MiB.
        QCoreApplication::sendPostedEvents();
        if (!polledOnce_ || now - lastPolled_ >= kPollInterval) {
            polledOnce_ = true;
            lastPolled_ = now;
            ui::Application::processMessages();
        }
    }
    // The last record's figures, once the copy has ended.
    void show() {
        if (!pending_) return;
        pending_ = false;
        form_.Pb1->setPosition(
            static_cast<int>(std::clamp<std::int64_t>(percent_, INT_MIN, INT_MAX)));
        form_.Lb1->setText(QString::number(bytes_));
    }

private:
    static constexpr std::chrono::milliseconds kInterval{30};
    static constexpr std::chrono::milliseconds kPollInterval{1};
    TFrmMain& form_;
    std::int64_t bytes_ = 0, percent_ = 0;
    QString labelBefore_;
    bool pending_ = false;
    bool shownOnce_ = false;
    std::chrono::steady_clock::time_point lastShown_;
    bool polledOnce_ = false;
    std::chrono::steady_clock::time_point lastPolled_;
};

}  // namespace

TFrmMain::TFrmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QString::fromUtf8("Dosya Boyu Düzeltme İşlemi"));

    Label1 = new QLabel(QString::fromUtf8("İşlem Yapılacak Dosya :"));
    Fe1 = new ui::FileNameEdit;
    Label4 = new QLabel(QString::fromUtf8("Yeni Dosya Adı :"));
    Fe2 = new ui::FileNameEdit;
    Label2 = new QLabel(QString::fromUtf8("İstenilen Dosya Boyu :"));
    CeSize = new ui::NumericEdit;
    CeSize->setDisplayFormat(QStringLiteral(",0;-,0"));
    Label3 = new QLabel(QStringLiteral("Bayt"));
    BtCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                               QString::fromUtf8("&Vazgeç"));
    BtOk =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Tamam"));
    Lb1 = new QLabel(QStringLiteral("-"));
    Pb1 = new ui::ProgressBar;
    Pb1->setRange(0, 100);
    Label1->setBuddy(Fe1);
    Label4->setBuddy(Fe2);
    Label2->setBuddy(CeSize);
    Fe1->setMinimumWidth(360);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Fe1, 0, 1, 1, 2);
    grid->addWidget(Label4, 1, 0);
    grid->addWidget(Fe2, 1, 1, 1, 2);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(CeSize, 2, 1);
    grid->addWidget(Label3, 2, 2);
    grid->setColumnStretch(1, 1);

    auto* row = new QHBoxLayout;
    row->addWidget(Lb1);
    row->addStretch(1);
    row->addWidget(BtOk);
    row->addWidget(BtCancel);

    auto* body = new QVBoxLayout;
    body->addLayout(grid);
    body->addLayout(row);

    // The bar lies along the bottom edge, outside the margins of the rest.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* inner = new QWidget;
    inner->setLayout(body);
    outer->addWidget(inner);
    outer->addWidget(Pb1);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(Fe1, Fe2);
    setTabOrder(Fe2, CeSize);
    setTabOrder(CeSize, BtOk);
    setTabOrder(BtOk, BtCancel);

    buttons_ = new ui::MainButtons(this);
    buttons_->setDefaultButton(BtOk);
    buttons_->setCancelButton(BtCancel);
    connect(BtOk, &QPushButton::clicked, this, &TFrmMain::BtOkClick);
    connect(BtCancel, &QPushButton::clicked, this, &TFrmMain::BtCancelClick);

    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void TFrmMain::BtOkClick() {
    const QByteArray target = QFile::encodeName(Fe2->text());
    if (filesizer::isBlankName(target.toStdString())) return;
    BtOk->setEnabled(false);
    // Enabled again however the copy ends, an exception from a handler run inside it included.
    struct Enable {
        QPushButton* button;
        ~Enable() { button->setEnabled(true); }
    } enable{BtOk};
    WindowHooks hooks(*this);
    filesizer::copyRecords(QFile::encodeName(Fe1->text()).toStdString(), target.toStdString(),
                           hooks);
    hooks.show();
}

// Closing does not stop a running copy: it runs to its end and the program ends after it.
void TFrmMain::BtCancelClick() { close(); }
