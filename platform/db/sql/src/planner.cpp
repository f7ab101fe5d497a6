#include "planner.h"

namespace sql {

Plan plan(const BoundSelect& s) {
    const std::size_t T = s.tables.size();
    const std::vector<BPtr>& conj = s.where;
    std::vector<bool> done(conj.size(), false);
    Plan p;

    // Each table is read with the conditions that read it alone (constant ones with the first).
    p.filters.resize(T);
    for (std::size_t t = 0; t < T; ++t)
        for (std::size_t i = 0; i < conj.size(); ++i) {
            std::uint64_t m = conj[i]->tables;
            if (m == (1ULL << t) || (m == 0 && t == 0)) {
                p.filters[t].push_back(conj[i].get());
                done[i] = true;
            }
        }

    // The first table drives; every other table joins by hash on its equality conditions.
    std::uint64_t joined = 0;
    auto ready = [&](JoinStep& step) {
        for (std::size_t i = 0; i < conj.size(); ++i)
            if (!done[i] && (conj[i]->tables & ~joined) == 0) {
                step.after.push_back(conj[i].get());
                done[i] = true;
            }
    };
    if (T > 0) {
        joined = 1;
        JoinStep first;
        ready(first);
        p.joins.push_back(std::move(first));
    }
    while (joined != (T >= 64 ? ~0ULL : (1ULL << T) - 1)) {
        // Pick the first table linked by an equality to what is joined; else the first left.
        JoinStep step;
        step.table = -1;
        std::vector<std::size_t> used;
        for (std::size_t t = 0; t < T && step.table < 0; ++t) {
            if (joined & (1ULL << t)) continue;
            std::uint64_t bit = 1ULL << t;
            for (std::size_t i = 0; i < conj.size(); ++i) {
                auto* cmp = dynamic_cast<const CmpE*>(conj[i].get());
                if (done[i] || !cmp || cmp->op != CmpOp::Eq) continue;
                const BExpr* l = cmp->a.get();
                const BExpr* r = cmp->b.get();
                if (l->tables == bit && r->tables && (r->tables & ~joined) == 0) std::swap(l, r);
                if (r->tables == bit && l->tables && (l->tables & ~joined) == 0) {
                    step.keys.emplace_back(l, r);
                    used.push_back(i);
                    step.table = static_cast<int>(t);
                }
            }
        }
        if (step.table < 0) {
            for (std::size_t t = 0; t < T; ++t)
                if (!(joined & (1ULL << t))) {
                    step.table = static_cast<int>(t);
                    break;
                }
        }
        // Hash equality treats 2 and 2.0 alike, as the comparison does.
        for (std::size_t i : used) done[i] = true;
        joined |= 1ULL << step.table;
        ready(step);
        p.joins.push_back(std::move(step));
    }
    return p;
}

}  // namespace sql
