// Main window: the active school, "Güncelle" and the rebuild's progress.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <string>
#include <vector>

#include "datasets.h"
#include "ui/data/dbcontrols.h"
#include "ui/progressbar.h"

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Opens the seven tables (an engine error leaves the constructor), then runs FormCreate;
    // an error of FormCreate is shown and the window still opens.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    void FormCreate();
    void Button1Click();

    traineelist::Datasets data;
    QLabel* Label1;
    ui::DbText* DBText1;
    QPushButton* Button1;
    ui::ProgressBar* gosterge;
    QLabel* Label2;

    // Kept from start-up: the years from the last to the first, the root folder's drive.
    std::vector<std::string> yillar;
    char surucu = '\0';

    bool running() const { return running_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class RunProgress;
    void keepPainted(bool now);
    bool running_ = false;
    qint64 lastPaint_ = 0;
};
