#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "os/locale.h"
#include "ui/numericedit.h"

// Readable failures; internal so that it meets no other test file's printer.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

TEST(NumericEditFormat, DisplayFormatsWithTheLocaleSeparators) {
    os::Locale tr;  // ',' decimal, '.' thousands
    os::Locale en;
    en.decimalSeparator = '.';
    en.thousandSeparator = ',';
    struct Row {
        double value;
        const char* format;
        const os::Locale* locale;
        const char* shown;
    };
    const Row rows[] = {
        {1500, ",0;-,0", &tr, "1.500"},
        {-1234567, ",0;-,0", &tr, "-1.234.567"},
        {0, ",0;-,0", &tr, "0"},
        {-0.4, ",0;-,0", &tr, "0"},  // rounds to zero: no sign
        {999, ",0;-,0", &tr, "999"},
        {1500, ",0;-,0", &en, "1,500"},
        {1234.5, ",0.00", &tr, "1.234,50"},
        {1234.5, ",0.00", &en, "1,234.50"},
        {0.5, "#.##", &tr, ",5"},
        {-5, ",0", &tr, "-5"},  // no negative section: a leading minus
        {-5, "0;(0)", &tr, "(5)"},
        {1500, "0 'TL'", &tr, "1500 TL"},
        {0, ",0;-,0;\"yok\"", &tr, "yok"},
        {2147483648.0 * 4, ",0", &tr, "8.589.934.592"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ui::formatDisplay(r.value, r.format, *r.locale), QString::fromUtf8(r.shown))
            << r.value << " " << r.format;
}

// A shown window whose edit can take and lose the focus.
struct EditFixture : ::testing::Test {
    QWidget window;
    ui::NumericEdit* edit = new ui::NumericEdit(&window);
    QLineEdit* other = new QLineEdit(&window);
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->setDisplayFormat(",0;-,0");
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        leaveEdit();
    }
    void focusEdit() {
        edit->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(edit->hasFocus());
    }
    void leaveEdit() {
        other->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(edit->hasFocus());
    }
};

TEST_F(EditFixture, ZeroIsAnEmptyBoxAndValuesShowInTheDisplayFormat) {
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->value(), 0);
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    edit->setValue(1234567);
    EXPECT_EQ(edit->text(), "1.234.567");
    focusEdit();
    EXPECT_EQ(edit->text(), "1234567") << "typing form has no separators";
    leaveEdit();
    EXPECT_EQ(edit->text(), "1.234.567");
    edit->setValue(0);
    EXPECT_EQ(edit->text(), "");
}

TEST_F(EditFixture, ValueFollowsTheTextWhileTyping) {
    QSignalSpy changed(edit, &ui::NumericEdit::valueChanged);
    focusEdit();
    QTest::keyClicks(edit, "15");
    EXPECT_EQ(edit->value(), 15);
    QTest::keyClicks(edit, "00");
    EXPECT_EQ(edit->value(), 1500) << "read before the edit is left";
    EXPECT_EQ(changed.count(), 4);
    leaveEdit();
    EXPECT_EQ(edit->text(), "1.500");
    EXPECT_EQ(edit->value(), 1500);
}

TEST_F(EditFixture, TypedTextIsFilteredAndRead) {
    struct Row {
        const char* typed;
        const char* text;  // what the edit holds while focused
        double value;
    };
    const Row rows[] = {
        {"12a3", "123", 123},
        {"-", "-", 0},
        {"-2048", "-2048", -2048},
        {"1.500", "1.500", 1500},
        {"1500,75", "1500,75", 1500.75},
        {"1,234", "1,23", 1.23},  // two decimals at most
        {"5-", "5", 5},
        {"1,2,3", "1,23", 1.23},
    };
    for (const Row& r : rows) {
        focusEdit();
        edit->clear();
        QTest::keyClicks(edit, r.typed);
        EXPECT_EQ(edit->text(), r.text) << r.typed;
        EXPECT_DOUBLE_EQ(edit->value(), r.value) << r.typed;
        leaveEdit();
    }
}

}  // namespace
