/*
 * Tests copyVariant on the folders of the FormFolders fixture. Sides holds two FormSides with
 * different component names and opens them on two folders. The cases cover new keys in both
 * directions, a form without variants, both sides on one folder, and refusals that leave the
 * receiving folder untouched.
 */
#include "fixture.h"

namespace {

struct Sides {
    FormSide a{{"TblFormTop", "TblFormAlt", "TblFrmAlan", "TblFrmYard"}};
    FormSide b{{"HTblFormtop", "HTblFormAlt", "HTblFrmAlan", "HTblFrmYard"}};
    // Each side's tables open in tables() order, so a master is open before its details.
    void open(const std::string& left, const std::string& right) {
        a.setFolder(left);
        b.setFolder(right);
        for (FormSide* s : {&a, &b})
            for (db::Table* t : s->tables()) t->open();
    }
};

}  // namespace

TEST_F(FormFolders, VariantCopiedBothWaysIsRelinkedToTheNewKeys) {
    Sides s;
    s.open(yeni, param);
    // param has a form but no variants, so the new variant gets key 1 and each copied row links to
    // form 1 and variant 1.
    copyVariant(s.a, s.b);
    const std::int64_t newKey = s.b.FormAlt.fieldByName("Ulas").asInteger();
    EXPECT_EQ(rows(param, "formAlt.DB",
                   {"Ulas", "ULASFORMTOP", "LEFT", "TOP", "BaskiSekli", "REPORTNAME",
                    "Printer_name", "Aktif"}),
              (std::vector<std::string>{
                  "Ulas=1 ULASFORMTOP=1 LEFT=10 TOP=20 BaskiSekli=True REPORTNAME=Bordro A4 "
                  "Printer_name=- Aktif=False"}));
    EXPECT_EQ(rows(param, "FrmAlan.DB",
                   {"ULASFORMTOP", "ULASFORMALT", "ALANADI", "X", "ALIGNMENT", "YUVARLA"}),
              (std::vector<std::string>{
                  "ULASFORMTOP=1 ULASFORMALT=1 ALANADI=ALAN1 X=10 ALIGNMENT=0 YUVARLA=-",
                  "ULASFORMTOP=1 ULASFORMALT=1 ALANADI=ALAN2 X=20 ALIGNMENT=0 YUVARLA=-",
                  "ULASFORMTOP=1 ULASFORMALT=1 ALANADI=ALAN3 X=30 ALIGNMENT=0 YUVARLA=-"}));
    EXPECT_EQ(rows(param, "FrmYard.DB", {"ULASFORMTOP", "ULASFORMALT", "ADI"}),
              (std::vector<std::string>{"ULASFORMTOP=1 ULASFORMALT=1 ADI=F1",
                                        "ULASFORMTOP=1 ULASFORMALT=1 ADI=F2"}));
    EXPECT_EQ(newKey, 1);

    // And back, under a second source form: keys of the receiving side, never the sending ones.
    const std::int64_t second = formdemo::addForm(yeni, "IKINCI", "FORM");
    s.a.FormTop.refresh();
    ASSERT_TRUE(s.a.FormTop.locate("Ulas", db::Value(second)));
    copyVariant(s.b, s.a);
    EXPECT_EQ(rows(yeni, "FrmYard.DB", {"ULASFORMTOP", "ULASFORMALT", "ADI"}),
              (std::vector<std::string>{
                  "ULASFORMTOP=1 ULASFORMALT=1 ADI=F1", "ULASFORMTOP=1 ULASFORMALT=1 ADI=F2",
                  "ULASFORMTOP=2 ULASFORMALT=2 ADI=F1", "ULASFORMTOP=2 ULASFORMALT=2 ADI=F2"}));
    EXPECT_EQ(s.a.FrmAlan.recordCount(), 3);  // the new variant's rows, now current
}

TEST_F(FormFolders, FormWithoutVariantsGetsAnEmptyOne) {
    // Adding a form with no variants and moving to it with last() leaves FormAlt empty on the
    // sending side.
    formdemo::addForm(yeni, "BOS", "FORM");
    Sides s;
    s.open(yeni, param);
    s.a.FormTop.last();
    copyVariant(s.a, s.b);
    EXPECT_EQ(rows(param, "formAlt.DB", {"LEFT", "TOP", "BaskiSekli", "REPORTNAME", "Aktif"}),
              (std::vector<std::string>{"LEFT=0 TOP=0 BaskiSekli=False REPORTNAME=- Aktif=False"}));
    EXPECT_TRUE(rows(param, "FrmAlan.DB", {"ALANADI"}).empty());
}

TEST_F(FormFolders, SameFolderBothSidesCopiesEachRowOnce) {
    Sides s;
    // Each copy adds one variant, three field rows and two formula rows to the same folder: with
    // one of each to start, two copies give 3, 9 and 6 rows.
    s.open(yeni, yeni);
    copyVariant(s.a, s.b);
    copyVariant(s.a, s.b);
    EXPECT_EQ(rows(yeni, "formAlt.DB", {"Ulas"}).size(), 3u);
    EXPECT_EQ(rows(yeni, "FrmAlan.DB", {"Ulas"}).size(), 9u);
    EXPECT_EQ(rows(yeni, "FrmYard.DB", {"ULAS"}).size(), 6u);
}

TEST_F(FormFolders, CopiesThatCannotBeFiledAreRefusedBeforeAnyWrite) {
    // A folder whose tables exist but hold no forms.
    formdemo::createTables("C:\\bos");
    struct Case {
        const char* name;
        std::function<void(Sides&)> arrange;
    } cases[] = {
        {"receiving side has no form", [&](Sides& s) { s.open(yeni, "C:\\bos"); }},
        {"tables only partly open",
         [&](Sides& s) {
             s.open(yeni, "C:\\bos");
             // One closed table on the receiving side is enough for a refusal.
             s.b.FrmYard.close();
         }},
        {"nothing open", [](Sides&) {}},
    };
    for (const Case& c : cases) {
        Sides s;
        c.arrange(s);
        EXPECT_THROW(copyVariant(s.a, s.b), CopyRefused) << c.name;
        // Each refusal comes before the first append, so the empty folder's formAlt.DB stays
        // empty.
        EXPECT_TRUE(rows("C:\\bos", "formAlt.DB", {"Ulas"}).empty()) << c.name;
    }
}
