#pragma once
// A progress bar whose position is always kept inside its range (a value outside is shown as
// the nearer end) and which never shows a busy animation, not even for an empty range.
#include <QProgressBar>
#include <QWidget>
#include <algorithm>

namespace ui {

class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);  // range 0 to 100, position 0

    int minimum() const { return min_; }
    int maximum() const { return max_; }
    int position() const { return pos_; }

    void setRange(int minimum, int maximum);  // a maximum below the minimum becomes the minimum
    void setMinimum(int minimum) { setRange(minimum, std::max(minimum, max_)); }
    void setMaximum(int maximum) { setRange(std::min(min_, maximum), maximum); }
    void setPosition(int position);
    void stepBy(int delta);

    // The drawn bar, for its looks (text shown, orientation); its range and value are ours.
    QProgressBar* bar() const { return bar_; }

private:
    void syncBar();

    QProgressBar* bar_;
    int min_ = 0, max_ = 100, pos_ = 0;
};

}  // namespace ui
