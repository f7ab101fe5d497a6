#include "srcweb/screen_fit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

using srcweb::ComputeScreenFit;

struct FitCase {
  QSize screen, form;
  bool apply;
  QSize newSize;
  int num, den;
};

TEST(ComputeScreenFit, ThreeScreens) {
  const FitCase cases[] = {
      {{1024, 600}, {620, 349}, false, {620, 349}, 1, 1},
      {{1280, 1024}, {620, 349}, true, {775, 465}, 1280, 1024},
      {{800, 600}, {897, 337}, true, {700, 263}, 800, 1024},
  };
  for (const auto& c : cases) {
    auto fit = ComputeScreenFit(c.screen, c.form);
    SCOPED_TRACE(testing::Message() << c.screen.width() << "x" << c.screen.height());
    EXPECT_EQ(fit.apply, c.apply);
    EXPECT_EQ(fit.formSize, c.newSize);
    EXPECT_EQ(fit.scaleNumerator, c.num);
    EXPECT_EQ(fit.scaleDenominator, c.den);
  }
}

TEST(FitToScreen, ResizesTheWindowAndScalesItsControls) {
  QWidget form;
  form.resize(897, 337);
  QFont formFont = form.font();
  formFont.setPointSizeF(12);
  form.setFont(formFont);
  auto* placed = new QLabel("a", &form);
  placed->setGeometry(100, 50, 200, 20);
  auto* big = new QLabel("b", &form);
  QFont bigFont = big->font();
  bigFont.setPointSizeF(20);
  big->setFont(bigFont);
  auto* panel = new QWidget(&form);
  panel->setGeometry(0, 100, 400, 100);
  auto* inLayout = new QLabel("c");
  (new QVBoxLayout(panel))->addWidget(inLayout);

  const QSize screen = form.screen()->size();
  const auto fit = ComputeScreenFit(screen, {897, 337});
  if (!fit.apply) GTEST_SKIP() << "the screen is 1024 pixels wide: nothing to scale";
  srcweb::FitToScreen(form);

  const double r = double(fit.scaleNumerator) / fit.scaleDenominator;
  EXPECT_EQ(form.size(), fit.formSize);
  EXPECT_EQ(placed->geometry(),
            QRect(qRound(100 * r), qRound(50 * r), qRound(300 * r) - qRound(100 * r),
                  qRound(70 * r) - qRound(50 * r)));
  EXPECT_DOUBLE_EQ(form.font().pointSizeF(), 12 * r);
  EXPECT_DOUBLE_EQ(placed->font().pointSizeF(), 12 * r);  // inherited, scaled once
  EXPECT_DOUBLE_EQ(big->font().pointSizeF(), 20 * r);
  EXPECT_DOUBLE_EQ(inLayout->font().pointSizeF(), 12 * r);
}

TEST(ScaleBy, ControlsThatTouchKeepTouching) {
  QWidget form;
  auto* left = new QWidget(&form);
  auto* right = new QWidget(&form);
  left->setGeometry(0, 0, 33, 10);
  right->setGeometry(33, 0, 33, 10);
  srcweb::ScaleBy(form, 800, 1024);
  EXPECT_EQ(left->geometry().right() + 1, right->geometry().left());
}

}  // namespace
