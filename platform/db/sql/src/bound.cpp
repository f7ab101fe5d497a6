#include "bound.h"

#include "stored.h"

namespace sql {

bool likeMatch(std::string_view s, std::string_view p) {
    std::size_t si = 0, pi = 0, starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        // A % in the pattern is a wildcard even where the text holds a % too.
        if (pi < p.size() && p[pi] == '%') {
            starP = pi++;
            starS = si;
        } else if (pi < p.size() && (p[pi] == '_' || p[pi] == s[si])) {
            ++si;
            ++pi;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            si = ++starS;
        } else
            return false;
    }
    while (pi < p.size() && p[pi] == '%') ++pi;
    return pi == p.size();
}

Value ColE::eval(const Ctx& x) const {
    if (!stored(x)) return x.rows[t][c];
    Value v;
    stored::read(*x.codecs[t], x.recs[t], c, v);
    return v;
}

namespace {
bool valueLess(const Value& a, const Value& b) { return orderValues(a, b) < 0; }
}  // namespace

void accumulate(const Agg& agg, AggState& st, const Ctx& c) {
    if (!agg.arg) {
        ++st.count;
        return;
    }
    Value tmp;
    const Value& v = agg.arg->get(c, tmp);
    if (db::isNull(v)) return;  // aggregates skip nulls
    if (agg.distinct) {
        if (!st.seen)
            st.seen =
                std::make_unique<std::set<Value, bool (*)(const Value&, const Value&)>>(valueLess);
        if (!st.seen->insert(v).second) return;
    }
    ++st.count;
    if (agg.op == AggOp::Sum || agg.op == AggOp::Avg) {
        double d = 0;
        numeric(v, d);
        st.sum += d;
        if (auto* i = std::get_if<std::int64_t>(&v))
            st.intOverflow = st.intOverflow || __builtin_add_overflow(st.isum, *i, &st.isum);
        else
            st.sawFloat = true;
    } else if (agg.op == AggOp::Min || agg.op == AggOp::Max) {
        if (db::isNull(st.best))
            st.best = v;
        else {
            int r = orderValues(v, st.best);
            if (agg.op == AggOp::Min ? r < 0 : r > 0) st.best = v;
        }
    }
}

Value finish(const Agg& agg, const AggState& st) {
    if (agg.op == AggOp::Count) return st.count;
    if (agg.op == AggOp::Min || agg.op == AggOp::Max) return st.best;
    if (st.count == 0) return Value();
    if (agg.op == AggOp::Avg) return st.sum / static_cast<double>(st.count);
    if (isWhole(agg.type) && !st.sawFloat) {
        // A float total would silently lose the low digits of a sum of whole numbers.
        if (st.intOverflow)
            throw DatabaseError("Integer overflow in SUM.", DatabaseError::Kind::Conversion);
        return st.isum;
    }
    return st.sum;
}

}  // namespace sql
