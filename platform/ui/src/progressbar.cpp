#include "ui/progressbar.h"

#include <QVBoxLayout>
#include <algorithm>

namespace ui {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent), bar_(new QProgressBar(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    bar_->setTextVisible(false);
    setSizePolicy(bar_->sizePolicy());
    syncBar();
}

void ProgressBar::setRange(int minimum, int maximum) {
    min_ = minimum;
    max_ = std::max(minimum, maximum);
    pos_ = std::clamp(pos_, min_, max_);
    syncBar();
}

void ProgressBar::setPosition(int position) {
    pos_ = std::clamp(position, min_, max_);
    syncBar();
}

void ProgressBar::stepBy(int delta) {
    // Widened so that a step past the int range clamps instead of wrapping.
    setPosition(
        static_cast<int>(std::clamp<long long>(static_cast<long long>(pos_) + delta, min_, max_)));
}

void ProgressBar::syncBar() {
    // Qt draws an equal minimum and maximum as "busy"; an empty range is an empty bar.
    if (min_ == max_) {
        bar_->setRange(0, 1);
        bar_->setValue(0);
    } else {
        bar_->setRange(min_, max_);
        bar_->setValue(pos_);
    }
}

}  // namespace ui
