#include <gtest/gtest.h>

#include <QProgressBar>

#include "ui/progressbar.h"

namespace {

TEST(ProgressBar, PositionStaysInsideTheRange) {
    struct Row {
        int min, max;
        int set;   // position set
        int step;  // then stepped by
        int position;
    };
    const Row rows[] = {
        {0, 100, 68, 0, 68},        {0, 100, 137, 0, 100},    {0, 100, -12, 0, 0},
        {0, 100, 99, 5, 100},       {0, 12, 12, 1, 12},       {10, 20, 0, 0, 10},
        {0, 100, 50, INT_MAX, 100}, {0, 100, 50, INT_MIN, 0},
    };
    for (const Row& r : rows) {
        ui::ProgressBar bar;
        bar.setRange(r.min, r.max);
        bar.setPosition(r.set);
        bar.stepBy(r.step);
        EXPECT_EQ(bar.position(), r.position)
            << r.set << "+" << r.step << " in " << r.min << ".." << r.max;
        EXPECT_EQ(bar.bar()->value(), r.position);
    }
}

TEST(ProgressBar, NarrowingTheRangeMovesThePosition) {
    ui::ProgressBar bar;
    bar.setPosition(80);
    bar.setMaximum(30);
    EXPECT_EQ(bar.position(), 30);
    bar.setMinimum(50);
    EXPECT_EQ(bar.minimum(), 50);
    EXPECT_EQ(bar.maximum(), 50);
    EXPECT_EQ(bar.position(), 50);
}

TEST(ProgressBar, EmptyRangeIsAnEmptyBarNotABusyOne) {
    ui::ProgressBar bar;
    bar.setRange(0, 0);  // a list with no rows
    bar.setPosition(5);
    EXPECT_EQ(bar.position(), 0);
    EXPECT_NE(bar.bar()->minimum(), bar.bar()->maximum()) << "Qt draws min == max as busy";
    EXPECT_EQ(bar.bar()->value(), bar.bar()->minimum());
    EXPECT_FALSE(bar.bar()->isTextVisible());
}

}  // namespace
