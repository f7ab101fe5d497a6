#include "srcweb/screen_fit.h"

#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <utility>
#include <vector>

namespace srcweb {

namespace {

// Rounded m * value / d, as the old class library scaled.
int mulDiv(int value, int m, int d) {
  return static_cast<int>(std::lround(static_cast<double>(value) * m / d));
}

QFont scaledFont(QFont font, int m, int d) {
  if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() * m / d);
  else if (font.pixelSize() > 0)
    font.setPixelSize(mulDiv(font.pixelSize(), m, d));
  return font;
}

bool placedByLayout(const QWidget& child) {
  const QWidget* parent = child.parentWidget();
  return parent && parent->layout() && parent->layout()->indexOf(&child) >= 0;
}

}  // namespace

ScreenFit ComputeScreenFit(QSize screen, QSize form) {
  ScreenFit fit;
  if (screen.width() == kDesignScreenWidth) {
    fit.formSize = form;
    return fit;
  }
  fit.apply = true;
  fit.formSize = QSize(screen.width() * form.width() / kDesignScreenWidth,
                       screen.height() * form.height() / kDesignScreenHeight);
  fit.scaleNumerator = screen.width();
  fit.scaleDenominator = kDesignScreenWidth;
  return fit;
}

void FitToScreen(QWidget& form) {
  const QScreen* screen = form.screen();
  if (!screen) return;
  const ScreenFit fit = ComputeScreenFit(screen->size(), form.size());
  if (!fit.apply) return;
  form.resize(fit.formSize);
  ScaleBy(form, fit.scaleNumerator, fit.scaleDenominator);
}

void ScaleBy(QWidget& form, int m, int d) {
  if (m == d || d == 0) return;
  // Controls with a font of their own get theirs scaled; the others inherit the form's.
  const auto controls = form.findChildren<QWidget*>();
  std::vector<std::pair<QWidget*, QFont>> ownFonts;
  for (QWidget* control : controls)
    if (!control->isWindow() && control->testAttribute(Qt::WA_SetFont))
      ownFonts.emplace_back(control, scaledFont(control->font(), m, d));
  form.setFont(scaledFont(form.font(), m, d));
  for (auto& [control, font] : ownFonts) control->setFont(font);
  for (QWidget* control : controls) {
    if (control->isWindow()) continue;
    if (placedByLayout(*control)) continue;
    // Edges scaled, so that controls that touch keep touching.
    const QRect g = control->geometry();
    const int left = mulDiv(g.left(), m, d), top = mulDiv(g.top(), m, d);
    control->setGeometry(left, top, mulDiv(g.left() + g.width(), m, d) - left,
                         mulDiv(g.top() + g.height(), m, d) - top);
  }
}

}  // namespace srcweb
