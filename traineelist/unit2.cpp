#include "unit2.h"

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Form2"));
    Label1 = new QLabel(QStringLiteral("Lütfen Bekleyiniz!"), this);
    Label1->move(24, 24);
    resize(220, 80);
}
