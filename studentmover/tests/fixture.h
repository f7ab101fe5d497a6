// A small course database for the student mover's tests: a source year with three trainees
// (the first with rows of every kind, memo, picture and nulls), a target year holding one
// trainee, and the eighteen tables set up as the window sets them up.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "coursedb/fixture.h"
#include "db/datasource.h"
#include "db/table.h"
#include "transfer/copy.h"

namespace smtest {

// Code page 1254 bytes of a UTF-8 text.
std::string tr(const char* utf8);

coursedb::CoursePlan moverPlan();

// Values of the first source trainee that the checks look at.
extern const std::string kLongGroup;  // 28 characters
extern const std::string kPicture;    // bytes of a picture, NULs included
extern const std::string kLongMemo;   // longer than the declared memo size

class Pairs {
public:
    Pairs();
    // Points the tables at the two school/year folders under `base` and opens the first
    // `count` pairs, source before target.
    void open(const std::string& base, const std::string& srcSchool, const std::string& srcYear,
              const std::string& tgtSchool, const std::string& tgtYear,
              int count = studentmover::kKindCount);
    studentmover::PairTables tables();
    studentmover::Sides sides() const;
    db::Table& source(studentmover::Kind k) { return source_[int(k)]; }
    db::Table& target(studentmover::Kind k) { return target_[int(k)]; }

private:
    db::DataSource master_;
    std::array<db::Table, studentmover::kKindCount> source_, target_;
};

// Every stored field of every row of a table of a school/year folder, in key order.
std::vector<db::Record> rowsOf(const coursedb::CourseFixture& fx, const std::string& school,
                               const std::string& year, coursedb::TableId id);
// Index of a stored field by name.
int column(coursedb::TableId id, const std::string& name);

}  // namespace smtest
