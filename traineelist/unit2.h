// The wait window created at start; nothing shows it.
#pragma once

#include <QLabel>
#include <QWidget>

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    QLabel* Label1;
};
