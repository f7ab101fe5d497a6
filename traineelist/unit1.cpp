#include "unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <chrono>

#include "ui/application.h"
#include "ui/messages.h"

namespace {

qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Bar and boxes of the rebuild on this window.
class TForm1::RunProgress : public traineelist::Progress {
public:
    explicit RunProgress(TForm1& form) : form_(form) {}
    void restart(int maximum) override {
        form_.gosterge->setRange(0, maximum);
        form_.gosterge->setPosition(0);
        form_.keepPainted(true);
    }
    void step() override {
        form_.gosterge->stepBy(1);
        form_.keepPainted(false);
    }
    void message(std::string_view text) override {
        ui::showMessage(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }

private:
    TForm1& form_;
};

TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kursiyer Aktarma Listesi"));
    // Fixed size, only the close button in the title bar.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    Label1 = new QLabel(QStringLiteral("Şuanda İşlem Yapılacak Kurs : "), this);
    Label1->setGeometry(16, 18, 190, 20);
    DBText1 = new ui::DbText(this);
    DBText1->setGeometry(206, 18, 200, 20);
    QFont bold = DBText1->font();
    bold.setBold(true);
    DBText1->setFont(bold);
    Button1 = new QPushButton(QStringLiteral("Güncelle"), this);
    Button1->setGeometry(16, 50, 150, 30);
    gosterge = new ui::ProgressBar(this);
    gosterge->setGeometry(16, 92, 390, 22);
    Label2 = new QLabel(this);
    Label2->setGeometry(16, 122, 390, 20);
    setFixedSize(422, 156);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    // Tables stored as active open while the window is created, before its create handler.
    data.open();
    DBText1->setDataSource(&data.DataSource2);
    DBText1->setDataField(QStringLiteral("DEGER1"));
    ui::Application::guarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
    if (running_) qApp->removeEventFilter(this);
}

void TForm1::FormCreate() {
    yillar = traineelist::yearList(data.Table1.fieldByName("YIL").asString());
    const std::string root = data.Table1.directory();
    surucu = root.empty() ? '\0' : root.front();
}

void TForm1::Button1Click() {
    if (running_) return;
    Button1->setText(QStringLiteral("Lütfen Bekleyiniz!"));
    Label2->setText(QStringLiteral("İşlem Yapılıyor..."));
    running_ = true;
    qApp->installEventFilter(this);
    keepPainted(true);
    const auto finish = [this](const QString& status) {
        qApp->removeEventFilter(this);
        running_ = false;
        Button1->setText(QStringLiteral("Güncelle"));
        Label2->setText(status);
    };
    try {
        RunProgress progress(*this);
        traineelist::WorkingTables tables = data.working();
        traineelist::rebuild(tables, yillar, surucu, data.Table2.fieldByName("DEGER1").asString(),
                             progress);
    } catch (...) {
        finish(QString());
        throw;
    }
    finish(QStringLiteral("İşlem Tamamlandı..."));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // During a run the window is painted but takes no input (its boxes are windows of their own).
    if (running_ && watched->isWidgetType() && isUserInput(event->type()) &&
        static_cast<QWidget*>(watched)->window() == this) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::keepPainted(bool now) {
    const qint64 t = nowMs();
    if (!now && t - lastPaint_ < 40) return;
    lastPaint_ = t;
    ui::Application::processMessages();
}
