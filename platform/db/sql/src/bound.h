// Bound expressions (names resolved, types checked) and aggregate state, shared by the
// binder, which builds them, and the executor, which evaluates them per row or per group.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ascii.h"
#include "db/error.h"
#include "os/locale.h"
#include "values.h"

namespace paradox {
class RecordCodec;
}

namespace sql {

using db::DatabaseError;
using db::Value;

using ascii::upper;
inline bool sameName(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

inline std::string where(const std::string& token, int line) {
    return "\nToken: " + token + "\nLine Number: " + std::to_string(line);
}
[[noreturn]] inline void typeMismatch() {
    throw DatabaseError("Type mismatch in expression.", DatabaseError::Kind::TypeMismatch);
}

// What an expression reads: the current row of each FROM table (the columns the statement uses,
// see BoundTable::used), or the current group's keys and aggregate values.
// A table read as stored has its current row in `recs` instead (null for the others): the
// stored bytes of the columns the statement reads, laid out as `codecs` says.
struct Ctx {
    const Value* const* rows = nullptr;
    const Value* const* group = nullptr;  // keys, then aggregate values
    const std::uint8_t* const* recs = nullptr;
    const paradox::RecordCodec* const* codecs = nullptr;
};

inline const Value kNull;

struct BExpr {
    db::DataType type = db::ftUnknown;
    int size = 0;
    std::uint64_t tables = 0;  // tables the expression reads (bit per FROM entry)
    virtual ~BExpr() = default;
    virtual Value eval(const Ctx& c) const = 0;
    // A value held elsewhere, to avoid a copy; null pointer when the node computes.
    virtual const Value* ref(const Ctx&) const { return nullptr; }
    // 1 true, 0 false, -1 unknown.
    virtual int truth(const Ctx& c) const {
        Value v = eval(c);
        if (db::isNull(v)) return -1;
        double d;
        return numeric(v, d) ? d != 0 : -1;
    }
    const Value& get(const Ctx& c, Value& tmp) const {
        if (const Value* r = ref(c)) return *r;
        tmp = eval(c);
        return tmp;
    }
    virtual bool isConst() const { return false; }
};
using BPtr = std::unique_ptr<BExpr>;

inline Value truthValue(int t) { return t < 0 ? Value() : Value(t == 1); }

struct ConstE : BExpr {
    Value v;
    Value eval(const Ctx&) const override { return v; }
    const Value* ref(const Ctx&) const override { return &v; }
    bool isConst() const override { return true; }
};

struct ColE : BExpr {
    int t = 0, c = 0;  // the table, and the column's place among those the statement reads
    int column = 0;    // the column in the table
    bool stored(const Ctx& x) const { return x.recs && x.recs[t]; }
    // A stored row's value is decoded when it is asked for (field c of its kept bytes).
    const Value* ref(const Ctx& x) const override { return stored(x) ? nullptr : &x.rows[t][c]; }
    Value eval(const Ctx& x) const override;
};

struct GroupE : BExpr {
    int i = 0;
    const Value* ref(const Ctx& x) const override { return x.group[i]; }
    Value eval(const Ctx& x) const override { return *x.group[i]; }
};

enum class CmpOp { Eq, Ne, Lt, Le, Gt, Ge };

// Whether `op` holds for a comparison's result `r` (<0, 0, >0).
inline int holds(CmpOp op, int r) {
    switch (op) {
        case CmpOp::Eq:
            return r == 0;
        case CmpOp::Ne:
            return r != 0;
        case CmpOp::Lt:
            return r < 0;
        case CmpOp::Le:
            return r <= 0;
        case CmpOp::Gt:
            return r > 0;
        case CmpOp::Ge:
            return r >= 0;
    }
    return -1;
}

struct CmpE : BExpr {
    CmpOp op = CmpOp::Eq;
    BPtr a, b;
    int truth(const Ctx& c) const override {
        Value ta, tb;
        const Value& va = a->get(c, ta);
        const Value& vb = b->get(c, tb);
        if (db::isNull(va) || db::isNull(vb)) return -1;
        bool ok;
        int r = compareValues(va, vb, ok);
        if (!ok) return -1;
        return holds(op, r);
    }
    Value eval(const Ctx& c) const override { return truthValue(truth(c)); }
};

struct LogicE : BExpr {
    bool isAnd = true;
    BPtr a, b;
    int truth(const Ctx& c) const override {
        int x = a->truth(c);
        if (isAnd ? x == 0 : x == 1) return x;
        int y = b->truth(c);
        if (isAnd ? y == 0 : y == 1) return y;
        return (x < 0 || y < 0) ? -1 : x;
    }
    Value eval(const Ctx& c) const override { return truthValue(truth(c)); }
};

struct NotE : BExpr {
    BPtr a;
    int truth(const Ctx& c) const override {
        int x = a->truth(c);
        return x < 0 ? -1 : !x;
    }
    Value eval(const Ctx& c) const override { return truthValue(truth(c)); }
};

struct IsNullE : BExpr {
    BPtr a;
    bool negated = false;
    int truth(const Ctx& c) const override {
        Value t;
        return db::isNull(a->get(c, t)) != negated;
    }
    Value eval(const Ctx& c) const override { return truthValue(truth(c)); }
};

// LIKE with % (any run) and _ (one character); letter case counts.
bool likeMatch(std::string_view s, std::string_view p);

struct LikeE : BExpr {
    BPtr a, b;
    bool negated = false;
    int truth(const Ctx& c) const override {
        Value ta, tb;
        const Value& va = a->get(c, ta);
        const Value& vb = b->get(c, tb);
        auto* s = std::get_if<std::string>(&va);
        auto* p = std::get_if<std::string>(&vb);
        if (!s || !p) return -1;
        return likeMatch(*s, *p) != negated;
    }
    Value eval(const Ctx& c) const override { return truthValue(truth(c)); }
};

struct InE : BExpr {
    BPtr a;
    std::vector<BPtr> list;
    bool negated = false;
    int truth(const Ctx& c) const override {
        Value ta;
        const Value& va = a->get(c, ta);
        if (db::isNull(va)) return -1;
        bool unknown = false;
        for (const BPtr& e : list) {
            Value te;
            const Value& ve = e->get(c, te);
            bool ok;
            if (db::isNull(ve)) {
                unknown = true;
                continue;
            }
            if (compareValues(va, ve, ok) == 0 && ok) return !negated;
        }
        return unknown ? -1 : negated;
    }
    Value eval(const Ctx& c) const override { return truthValue(truth(c)); }
};

struct ArithE : BExpr {
    char op = '+';
    BPtr a, b;
    Value eval(const Ctx& c) const override {
        Value ta, tb;
        const Value& va = a->get(c, ta);
        const Value& vb = b->get(c, tb);
        if (db::isNull(va) || db::isNull(vb)) return Value();
        if (op == '|') {
            auto* x = std::get_if<std::string>(&va);
            auto* y = std::get_if<std::string>(&vb);
            if (!x || !y) return Value();
            return *x + *y;
        }
        auto* ia = std::get_if<std::int64_t>(&va);
        auto* ib = std::get_if<std::int64_t>(&vb);
        if (ia && ib && op != '/') {
            std::int64_t r;
            bool over = op == '+'   ? __builtin_add_overflow(*ia, *ib, &r)
                        : op == '-' ? __builtin_sub_overflow(*ia, *ib, &r)
                                    : __builtin_mul_overflow(*ia, *ib, &r);
            if (!over) return r;
        }
        double x, y;
        if (!numeric(va, x) || !numeric(vb, y)) return Value();
        switch (op) {
            case '+':
                return x + y;
            case '-':
                return x - y;
            case '*':
                return x * y;
            default:
                return y == 0 ? Value() : Value(x / y);
        }
    }
};

struct NegE : BExpr {
    BPtr a;
    Value eval(const Ctx& c) const override {
        Value v = a->eval(c);
        if (auto* i = std::get_if<std::int64_t>(&v)) {
            if (*i != INT64_MIN) return -*i;
            return -static_cast<double>(*i);
        }
        if (auto* d = std::get_if<double>(&v)) return -*d;
        return Value();
    }
};

// A text read as a date in the configured short date format.
struct DateCastE : BExpr {
    BPtr a;
    const os::Locale* locale = nullptr;
    Value eval(const Ctx& c) const override {
        Value v = a->eval(c);
        auto* s = std::get_if<std::string>(&v);
        if (!s) return Value();
        double d;
        if (!os::tryParseDate(*s, d, *locale)) typeMismatch();
        return d;
    }
};

// ---- aggregates ----

enum class AggOp { Count, Sum, Avg, Min, Max };

struct Agg {
    AggOp op = AggOp::Count;
    bool distinct = false;
    BPtr arg;  // null for COUNT(*)
    db::DataType type = db::ftUnknown;
};

struct AggState {
    std::int64_t count = 0;
    double sum = 0;
    std::int64_t isum = 0;
    bool intOverflow = false;
    bool sawFloat = false;  // a whole-typed argument gave a float (an overflowed expression)
    Value best;
    std::unique_ptr<std::set<Value, bool (*)(const Value&, const Value&)>> seen;
};

void accumulate(const Agg& agg, AggState& st, const Ctx& c);
Value finish(const Agg& agg, const AggState& st);

}  // namespace sql
