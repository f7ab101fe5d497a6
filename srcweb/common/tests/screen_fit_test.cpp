#include "srcweb/screen_fit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QWidget>

#include "ui/scale.h"

namespace {

using srcweb::computeScreenFit;

struct FitCase {
    QSize screen, form;
    bool apply;
    QSize newSize;
    int num, den;
};

TEST(computeScreenFit, ThreeScreens) {
    const FitCase cases[] = {
        {{1024, 600}, {620, 349}, false, {620, 349}, 1, 1},
        {{1280, 1024}, {620, 349}, true, {775, 436}, 1280, 1024},
        {{1280, 1024}, {897, 337}, true, {1121, 421}, 1280, 1024},
        {{800, 600}, {897, 337}, true, {701, 263}, 800, 1024},
    };
    for (const auto& c : cases) {
        auto fit = computeScreenFit(c.screen, c.form);
        SCOPED_TRACE(testing::Message() << c.screen.width() << "x" << c.screen.height());
        EXPECT_EQ(fit.apply, c.apply);
        EXPECT_EQ(fit.formSize, c.newSize);
        EXPECT_EQ(fit.scaleNumerator, c.num);
        EXPECT_EQ(fit.scaleDenominator, c.den);
    }
}

TEST(fitToScreen, ScalesTheWindowWithItsControlsOnceSoThatTheyFillIt) {
    QWidget form;
    form.resize(897, 337);
    auto* label = new QLabel("a", &form);
    label->setGeometry(100, 50, 200, 20);

    const auto fit = computeScreenFit(form.screen()->size(), {897, 337});
    if (!fit.apply) GTEST_SKIP() << "the screen is 1024 pixels wide: nothing to scale";
    srcweb::fitToScreen(form);

    const auto scaled = [&](int v) {
        return ui::mulDiv(v, fit.scaleNumerator, fit.scaleDenominator);
    };
    EXPECT_EQ(form.size(), fit.formSize);
    EXPECT_EQ(form.size(), QSize(scaled(897), scaled(337)));
    EXPECT_EQ(label->geometry(), QRect(scaled(100), scaled(50), scaled(200), scaled(20)));
}

}  // namespace
