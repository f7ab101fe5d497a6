#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "ui/filenameedit.h"

namespace {

template <class Edit>
void browseCases() {
    struct Row {
        std::optional<QString> chosen;
        QString text;  // the edit's text afterwards
    };
    const Row rows[] = {
        {QStringLiteral("/tmp/kaynak dosya.bin"), QStringLiteral("/tmp/kaynak dosya.bin")},
        {QString::fromUtf8("/tmp/Yeni Klasör/çıktı.dat"),
         QString::fromUtf8("/tmp/Yeni Klasör/çıktı.dat")},
        {QStringLiteral("/tmp/plain"), QStringLiteral("/tmp/plain")},
        {std::nullopt, QStringLiteral("earlier")},  // cancelled: unchanged
    };
    for (const Row& r : rows) {
        Edit edit;
        edit.setText("earlier");
        QString asked;
        edit.setChooser([&](const QString& current) {
            asked = current;
            return r.chosen;
        });
        QSignalSpy changed(&edit, &ui::BrowseEdit::textChanged);
        edit.browseButton()->click();
        EXPECT_EQ(asked, "earlier");
        EXPECT_EQ(edit.text(), r.text);
        EXPECT_EQ(changed.count(), r.chosen ? 1 : 0);
    }
}

TEST(BrowseEdit, FileNameBrowsePutsThePlainPath) { browseCases<ui::FileNameEdit>(); }
TEST(BrowseEdit, FolderBrowsePutsThePlainPath) { browseCases<ui::FolderEdit>(); }

TEST(BrowseEdit, TypedTextIsTheTextUnchanged) {
    ui::FileNameEdit edit;
    edit.lineEdit()->setText("  yeni.bin ");
    EXPECT_EQ(edit.text(), "  yeni.bin ");
}

}  // namespace
