#pragma once
// A default button (Enter) and a cancel button (Escape) on a main window; Qt gives them only
// to dialogs. Enter on a focused push button presses that button instead.
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace ui {

class MainButtons : public QObject {
    Q_OBJECT
public:
    explicit MainButtons(QWidget* window);  // owned by the window

    QPushButton* defaultButton() const { return default_; }
    void setDefaultButton(QPushButton* button);
    QPushButton* cancelButton() const { return cancel_; }
    void setCancelButton(QPushButton* button) { cancel_ = button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QPointer<QPushButton> default_;
    QPointer<QPushButton> cancel_;
};

}  // namespace ui
