// The message filling as a table of cases, the outbox record, and the due-payment list.
#include "reminder.h"

#include <gtest/gtest.h>

#include "datasets.h"
#include "db/error.h"
#include "db/session.h"
#include "fixtures.h"
#include "os/cp1254.h"
#include "os/fileio.h"
#include "os/locale.h"

namespace {

using debtsms::Recipient;
using dstest::date;

std::string cp(const std::string& utf8) { return os::cp1254::fromUtf8(utf8); }
std::string utf8(const std::string& cp1254) { return os::cp1254::toUtf8(cp1254); }

debtsms::DueRow row(double total) {
    return {cp("Çağrı"), cp("Şimşek"),     cp("Gülşen Öztürk"),
            total,       "0532 111 22 33", "0542 444 55 66"};
}

TEST(Compose, DefaultTemplatesAreTheirThreeLinesInCodePage1254) {
    EXPECT_EQ(debtsms::studentTemplate().size(), 133u);
    EXPECT_EQ(debtsms::guardianTemplate().size(), 130u);
    EXPECT_EQ(
        utf8(debtsms::guardianTemplate()),
        "Sayın <#V_ADSOY#>,\r\nÖdenmesi gereken <#toplamborc#> YTL borcunuz bulunmaktadır.\r\n"
        "Ödemenizi en kısa sürede yapmanızı rica ederiz.\r\n");
}

TEST(Compose, TemplatesFilledInAsTheyAlwaysWere) {
    const std::string rest =
        " YTL borcunuz bulunmaktadır.\r\nÖdemenizi en kısa sürede yapmanızı rica ederiz.\r\n";
    struct Case {
        const char* what;
        std::string templ;  // code page 1254
        Recipient kind;
        double total;
        std::string message;  // UTF-8
    };
    const std::string xs(200, 'x');
    const std::vector<Case> cases = {
        {"student, half to even down", debtsms::studentTemplate(), Recipient::Student, 1250.5,
         "Sayın Çağrı Şimşek,\r\nÖdenmesi gereken 1250 " + rest},
        {"guardian, half to even up", debtsms::guardianTemplate(), Recipient::Guardian, 1251.5,
         "Sayın Gülşen Öztürk,\r\nÖdenmesi gereken 1252 " + rest},
        {"negative half", debtsms::studentTemplate(), Recipient::Student, -3.5,
         "Sayın Çağrı Şimşek,\r\nÖdenmesi gereken -4 " + rest},
        {"below a half", debtsms::studentTemplate(), Recipient::Student, 250.49,
         "Sayın Çağrı Şimşek,\r\nÖdenmesi gereken 250 " + rest},
        {"empty total", debtsms::studentTemplate(), Recipient::Student, 0,
         "Sayın Çağrı Şimşek,\r\nÖdenmesi gereken 0 " + rest},
        // No amount token: no middle piece; the tail is 160 characters from the 14th on.
        {"no amount token", "Merhaba <#AD#> <#SOY#> borcunuz var", Recipient::Student, 5,
         "Merhaba Çağrı Şimşek 5 > <#SOY#> borcunuz var"},
        // No name token: no head; the middle runs from character L to two before the amount.
        {"no name token, student", "0123456789ABCDEFGHIJ <#toplamborc#> TL.", Recipient::Student, 5,
         "Çağrı ŞimşekDEFGHIJ 5  TL."},
        {"no name token, guardian", "0123456789ABCDEFGHIJ <#toplamborc#> TL.", Recipient::Guardian,
         5, "Gülşen ÖztürkABCDEFGHIJ 5  TL."},
        {"amount before name", "<#toplamborc#> borc, <#AD#> <#SOY#> bey", Recipient::Student, 5,
         "<#toplamborc#> borc, Çağrı Şimşek 5  borc, <#AD#> <#SOY#> bey"},
        {"name token in other case", "Sayin <#ad#> <#soy#>: <#toplamborc#>", Recipient::Student, 5,
         "Çağrı Şimşek<#soy#>: 5 "},
        {"guardian template for a student", debtsms::guardianTemplate(), Recipient::Student, 5,
         "Çağrı ŞimşekOY#>,\r\nÖdenmesi gereken 5 " + rest},
        {"student template for a guardian", debtsms::studentTemplate(), Recipient::Guardian, 5,
         "Gülşen Öztürk#> <#SOY#>,\r\nÖdenmesi gereken 5 " + rest},
        {"only the first of each token",
         "<#AD#> <#SOY#> <#AD#> <#SOY#> <#toplamborc#><#toplamborc#>", Recipient::Student, 7,
         "Çağrı Şimşek <#AD#> <#SOY#> 7 <#toplamborc#>"},
        {"tail of at most 160", "<#AD#> <#SOY#> <#toplamborc#>" + xs, Recipient::Student, 5,
         "Çağrı Şimşek 5 " + std::string(160, 'x')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(debtsms::composeReminder(c.templ, c.kind, row(c.total))), c.message)
            << c.what;
}

TEST(Compose, CopyRule) {
    EXPECT_EQ(debtsms::copyText("abcdef", 0, 2), "ab");
    EXPECT_EQ(debtsms::copyText("abcdef", -5, 2), "ab");
    EXPECT_EQ(debtsms::copyText("abcdef", 5, 10), "ef");
    EXPECT_EQ(debtsms::copyText("abcdef", 7, 1), "");
    EXPECT_EQ(debtsms::copyText("abcdef", 2, -1), "");
    EXPECT_EQ(debtsms::copyText("abcdef", 2, 0), "");
}

// Reads back the outbox rows as the outside sender would.
struct Outbox {
    explicit Outbox() {
        table.setDatabaseName("ZRNSMS001");
        table.setTableName("Mesajlar.DB");
        table.open();
    }
    std::string text(const char* field) { return utf8(table.fieldByName(field).asString()); }
    bool isNull(const char* field) { return table.fieldByName(field).isNull(); }
    db::Table table{"outbox"};
};

class Queue : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.install();
        data.Query1.open();
        data.Table1.open();
    }
    const double now = os::encodeDate(2008, 3, 14) + 0.6;
    const debtsms::Clock clock = [t = now] { return t; };
    coursedb::CourseFixture fixture{dstest::plan({
        {"Çağrı",
         "Şimşek",
         "Gülşen Şimşek",
         "0532 111 22 33 44 55",
         "0542 444 55 66",
         {{date(2008, 1, 5), 100}, {date(2008, 2, 5), 150.5}}},
        {"Ömer", "Işık", "İbrahim Işık", "", "", {{date(2008, 1, 5), 300}}},
    })};
    debtsms::Datasets data;
};

TEST_F(Queue, EveryRowGetsOneRecordWithExactlyTheFieldsTheSenderReads) {
    int queued = -1;
    debtsms::queueAll(data.Query1, data.Table1, debtsms::studentTemplate(), Recipient::Student,
                      clock, queued);
    EXPECT_EQ(queued, 2);
    Outbox out;
    ASSERT_EQ(out.table.recordCount(), 2);
    std::map<std::string, std::int64_t> keys;
    for (out.table.first(); !out.table.eof(); out.table.next()) {
        const std::string ad = out.text("Ad");
        keys[ad] = out.table.fieldByName("MesajNo").asInteger();
        EXPECT_EQ(out.text("Program"), "ZRKUR");
        EXPECT_EQ(out.text("Firma"), "ZERNA");
        EXPECT_EQ(out.table.fieldByName("Yil").asInteger(), 2008);
        EXPECT_EQ(out.table.fieldByName("KayitTarih").asDateTime(), os::encodeDate(2008, 3, 14));
        EXPECT_FALSE(out.isNull("Durum"));
        EXPECT_EQ(out.table.fieldByName("Durum").asInteger(), 0);
        EXPECT_EQ(out.text("Yakinlik"), "Öğrenciye");
        for (const char* unwritten :
             {"Kullanici", "Tip", "Kisi", "Konu", "GonderimTarih", "SonTarih", "YollamaTarih",
              "Developer", "Cevap", "Sonuc", "SMSGrupNo"})
            EXPECT_TRUE(out.isNull(unwritten)) << unwritten;
        if (ad == "Çağrı") {
            EXPECT_EQ(out.text("Soyad"), "Şimşek");
            EXPECT_EQ(out.text("Telefon"), "0532 111 22 33 ") << "cut to the field's 15 characters";
            EXPECT_EQ(out.text("Metin"),
                      "Sayın Çağrı Şimşek,\r\nÖdenmesi gereken 250  YTL borcunuz bulunmaktadır.\r\n"
                      "Ödemenizi en kısa sürede yapmanızı rica ederiz.\r\n");
        } else {
            EXPECT_EQ(out.text("Soyad"), "Işık");
            EXPECT_EQ(out.text("Telefon"), "") << "an empty number is queued all the same";
        }
    }
    // The engine numbers the records; queueing again appends after them.
    EXPECT_EQ(keys.size(), 2u);
    debtsms::queueAll(data.Query1, data.Table1, debtsms::studentTemplate(), Recipient::Student,
                      clock, queued);
    out.table.refresh();
    out.table.last();
    EXPECT_EQ(out.table.fieldByName("MesajNo").asInteger(), 4);
}

// A run across midnight on New Year's Eve: each record is dated, and its year taken, when it is
// written, so the later record carries the new day and the new year.
TEST_F(Queue, EachRecordIsDatedWhenItIsWritten) {
    const double beforeMidnight = os::encodeDate(2008, 12, 31) + os::encodeTime(23, 59, 59, 900);
    const double afterMidnight = os::encodeDate(2009, 1, 1) + os::encodeTime(0, 0, 0, 100);
    int reads = 0;
    const debtsms::Clock acrossMidnight = [&] {
        return ++reads == 1 ? beforeMidnight : afterMidnight;
    };
    int queued = 0;
    debtsms::queueAll(data.Query1, data.Table1, debtsms::studentTemplate(), Recipient::Student,
                      acrossMidnight, queued);
    ASSERT_EQ(queued, 2);
    Outbox out;
    std::vector<std::pair<double, std::int64_t>> dated;
    for (out.table.first(); !out.table.eof(); out.table.next())
        dated.emplace_back(out.table.fieldByName("KayitTarih").asDateTime(),
                           out.table.fieldByName("Yil").asInteger());
    EXPECT_EQ(dated,
              (std::vector<std::pair<double, std::int64_t>>{{os::encodeDate(2008, 12, 31), 2008},
                                                            {os::encodeDate(2009, 1, 1), 2009}}));
}

TEST_F(Queue, AGuardianRecordCarriesTheTraineesNameAndTheGuardiansPhone) {
    data.Query1.first();
    ASSERT_TRUE(data.Query1.locate("ad", cp("Çağrı")));
    const std::string longTemplate =
        cp("Sayın <#V_ADSOY#>, ") + std::string(300, 'y') + " <#toplamborc#> TL";
    debtsms::queueReminder(data.Table1, longTemplate, Recipient::Guardian,
                           debtsms::dueRow(data.Query1), clock);
    Outbox out;
    ASSERT_EQ(out.table.recordCount(), 1);
    EXPECT_EQ(out.text("Ad"), "Çağrı");
    EXPECT_EQ(out.text("Soyad"), "Şimşek");
    EXPECT_EQ(out.text("Telefon"), "0542 444 55 66");
    EXPECT_EQ(out.text("Yakinlik"), "Veliye");
    const std::string metin = out.text("Metin");
    EXPECT_EQ(os::cp1254::fromUtf8(metin).size(), 255u) << "the message is cut to 255 characters";
    EXPECT_EQ(metin.rfind("Sayın Gülşen Şimşek, yyy", 0), 0u);
}

TEST_F(Queue, AnEngineErrorPartWayLeavesThePostedRecordsAndCountsThem) {
    int posts = 0;
    data.Table1.beforePost = [&](db::Dataset&) {
        if (++posts == 2) throw db::DatabaseError("Disk full.");
    };
    int queued = -1;
    EXPECT_THROW(debtsms::queueAll(data.Query1, data.Table1, debtsms::studentTemplate(),
                                   Recipient::Student, clock, queued),
                 db::DatabaseError);
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(data.Table1.state(), db::dsBrowse) << "the failed record is not left half-written";
    Outbox out;
    EXPECT_EQ(out.table.recordCount(), 1);
}

// A full disk at any file operation of a run: the run is rolled back and none is counted, or
// (a check that meets it reads the files again) the run goes through whole; never part of it.
TEST_F(Queue, AFullDiskRollsTheRunBackAndNoneIsCounted) {
    int rolledBack = 0;
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        const int before = Outbox().table.recordCount();
        os::FaultyFileSystem disk;
        os::useFileSystem(&disk);
        disk.arm(os::FaultyFileSystem::Fault::NoSpace, nth);
        int queued = -1;
        bool threw = false;
        try {
            debtsms::queueAll(data.Query1, data.Table1, debtsms::studentTemplate(),
                              Recipient::Student, clock, queued);
        } catch (const std::exception&) {
            threw = true;
        }
        disk.disarm();
        os::useFileSystem(nullptr);
        EXPECT_FALSE(db::Session::instance().inTransaction());
        const int after = Outbox().table.recordCount();
        if (threw) {
            ++rolledBack;
            EXPECT_EQ(queued, 0);
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(queued, 2);
            EXPECT_EQ(after, before + 2);
        }
        if (!disk.fired()) break;
    }
    EXPECT_GT(rolledBack, 0) << "no full disk reached the run's commit";
}

TEST(DueList, UnpaidInstalmentsInTheRangeWithBothEndsIncluded) {
    coursedb::CourseFixture fixture(dstest::plan({
        {"A",
         "In",
         "",
         "1",
         "",
         {{date(2008, 3, 1), 100}, {date(2008, 3, 31), 150.5}, {date(2008, 4, 1), 1000}}},
        {"B", "Paid", "", "2", "", {{date(2008, 3, 10), 80, 1}}},
        {"C", "NullState", "", "3", "", {{date(2008, 3, 10), 70, paradox::Value()}}},
        {"D", "Before", "", "4", "", {{date(2008, 2, 29), 60}}},
        {"E", "Mixed", "", "5", "", {{date(2008, 3, 15), 10}, {date(2008, 3, 16), 20, 1}}},
    }));
    fixture.install();
    debtsms::Datasets data;
    data.Query1.open();
    const auto totals = [&] {
        std::map<std::string, double> out;
        for (data.Query1.first(); !data.Query1.eof(); data.Query1.next())
            out[data.Query1.fieldByName("soy").asString()] =
                data.Query1.fieldByName("toplamborc").asFloat();
        return out;
    };
    // Every due date until a range is set; a null state is not "unpaid".
    EXPECT_EQ(totals(),
              (std::map<std::string, double>{{"In", 1250.5}, {"Before", 60}, {"Mixed", 10}}));
    data.setDueRange(os::encodeDate(2008, 3, 1), os::encodeDate(2008, 3, 31));
    EXPECT_EQ(totals(), (std::map<std::string, double>{{"In", 250.5}, {"Mixed", 10}}));
    data.setDueRange(os::encodeDate(2008, 3, 31), os::encodeDate(2008, 3, 31));
    EXPECT_EQ(totals(), (std::map<std::string, double>{{"In", 150.5}}));
    data.setDueRange(os::encodeDate(2008, 4, 1), os::encodeDate(2008, 3, 1));
    EXPECT_TRUE(totals().empty());
    EXPECT_EQ(
        data.Query1.sql()[1],
        "where a.ulas=b.ulaskursiyer and b.durum=0 and b.vade_tar>=:tar1 and b.vade_tar<=:tar2");
}

}  // namespace
