// Execution of a planned SELECT: read, join, group, order, and the checks of CREATE TABLE.
#include <algorithm>
#include <numeric>

#include "binder.h"
#include "keyindex.h"
#include "parser.h"
#include "planner.h"
#include "sql/engine.h"

namespace sql {
namespace {

// The rows of each table that passed its filters (the columns the statement reads, row after
// row), and their joined combinations.
struct Rows {
    std::vector<std::vector<Value>> values;       // per table
    std::vector<std::size_t> width;               // per table: columns read
    std::vector<std::vector<std::uint64_t>> ids;  // per table, a row's id by its index
    std::vector<std::uint32_t> tuples;            // stride T, row index per table
    const Value* row(std::size_t t, std::size_t i) const { return values[t].data() + i * width[t]; }
};

Rows scanAndJoin(const BoundSelect& b, const Plan& p) {
    const std::size_t T = b.tables.size();
    Rows out;
    out.values.resize(T);
    out.width.resize(T);
    out.ids.resize(T);

    // Scan each table with the conditions that read it alone, keeping the columns read.
    for (std::size_t t = 0; t < T; ++t) {
        std::vector<const Value*> ctxRows(T, nullptr);
        Ctx ctx{ctxRows.data(), nullptr};
        const std::size_t w = out.width[t] = b.tables[t].used.size();
        std::vector<Value>& kept = out.values[t];
        // Room for every row once: growing would move every value kept so far, again and again.
        const std::size_t hint = b.tables[t].src->rowCountHint();
        kept.reserve(hint * w);
        out.ids[t].reserve(hint);
        b.tables[t].src->scanColumns(b.tables[t].used, [&](std::uint64_t id, Value* v) {
            ctxRows[t] = v;
            for (const BExpr* f : p.filters[t])
                if (f->truth(ctx) != 1) return;
            for (std::size_t i = 0; i < w; ++i) kept.push_back(std::move(v[i]));
            out.ids[t].push_back(id);
        });
    }

    std::vector<std::uint32_t>& tuples = out.tuples;
    std::uint64_t joined = 0;
    std::vector<const Value*> ctxRows(T, nullptr);
    Ctx ctx{ctxRows.data(), nullptr};
    auto setCtx = [&](const std::uint32_t* tup) {
        for (std::size_t t = 0; t < T; ++t)
            if (joined & (1ULL << t)) ctxRows[t] = out.row(t, tup[t]);
    };
    auto applyResidual = [&](const std::vector<const BExpr*>& ready) {
        if (ready.empty()) return;
        std::size_t w = 0;
        for (std::size_t r = 0; r < tuples.size(); r += T) {
            setCtx(&tuples[r]);
            bool keep = true;
            for (const BExpr* c : ready) keep = keep && c->truth(ctx) == 1;
            if (keep) {
                if (w != r) std::copy_n(&tuples[r], T, &tuples[w]);
                w += T;
            }
        }
        tuples.resize(w);
    };
    for (const JoinStep& step : p.joins) {
        const int next = step.table;
        if (joined == 0) {
            // The driving table.
            joined = 1;
            tuples.assign(out.ids[0].size() * T, 0);
            for (std::size_t r = 0; r < out.ids[0].size(); ++r)
                tuples[r * T] = static_cast<std::uint32_t>(r);
            applyResidual(step.after);
            continue;
        }
        std::vector<std::uint32_t> joinedTuples;
        const std::size_t n = out.ids[next].size();
        // A joined row: the one it extends, with row i of the next table.
        auto extend = [&](const std::uint32_t* tup, std::size_t i) {
            for (std::size_t t = 0; t < T; ++t)
                joinedTuples.push_back(static_cast<int>(t) == next ? static_cast<std::uint32_t>(i)
                                                                   : tup[t]);
        };
        if (step.keys.empty()) {
            for (std::size_t r = 0; r < tuples.size(); r += T)
                for (std::size_t i = 0; i < n; ++i) extend(&tuples[r], i);
        } else {
            const auto& keys = step.keys;
            const std::size_t w = keys.size();
            KeyIndex index(w);
            std::vector<std::int32_t> head, tail, count;
            std::vector<std::int32_t> chain(n, -1);
            std::vector<Value> tmp(w);
            std::vector<const Value*> kv(w);
            for (std::size_t i = 0; i < n; ++i) {
                ctxRows[next] = out.row(static_cast<std::size_t>(next), i);
                bool null = false;
                for (std::size_t k = 0; k < w; ++k) {
                    kv[k] = &keys[k].second->get(ctx, tmp[k]);
                    null = null || db::isNull(*kv[k]);
                }
                if (null) continue;  // a null never equals anything
                std::int32_t id =
                    index.find(kv.data(), KeyIndex::hashKey(kv.data(), w), true, &tmp);
                if (static_cast<std::size_t>(id) == head.size()) {
                    head.push_back(static_cast<std::int32_t>(i));
                    tail.push_back(static_cast<std::int32_t>(i));
                    count.push_back(1);
                } else {
                    chain[tail[id]] = static_cast<std::int32_t>(i);
                    tail[id] = static_cast<std::int32_t>(i);
                    ++count[id];
                }
            }
            // Probe first, so that the joined rows are laid down once in room of their final size.
            std::vector<std::int32_t> match(tuples.size() / T, -1);
            std::size_t total = 0;
            for (std::size_t r = 0; r < tuples.size(); r += T) {
                setCtx(&tuples[r]);
                bool null = false;
                for (std::size_t k = 0; k < w; ++k) {
                    kv[k] = &keys[k].first->get(ctx, tmp[k]);
                    null = null || db::isNull(*kv[k]);
                }
                if (null) continue;
                std::int32_t id = index.find(kv.data(), KeyIndex::hashKey(kv.data(), w), false);
                match[r / T] = id;
                if (id >= 0) total += static_cast<std::size_t>(count[id]);
            }
            joinedTuples.reserve(total * T);
            for (std::size_t r = 0; r < tuples.size(); r += T) {
                const std::int32_t id = match[r / T];
                if (id < 0) continue;
                for (std::int32_t i = head[id]; i >= 0; i = chain[i])
                    extend(&tuples[r], static_cast<std::size_t>(i));
            }
        }
        tuples.swap(joinedTuples);
        joined |= 1ULL << next;
        applyResidual(step.after);
    }
    return out;
}

// Result columns: types as the old engine reports them; a repeated name gets "_1", "_2", ...
std::vector<Column> resultColumns(const std::vector<OutColumn>& out) {
    std::vector<Column> cols;
    for (const OutColumn& oc : out) {
        Column c;
        c.name = oc.name;
        c.type = oc.expr->type == db::ftAutoInc ? db::ftInteger : oc.expr->type;
        if (c.type == db::ftUnknown) c.type = db::ftString;
        c.size = c.type == db::ftString && oc.expr->size == 0 ? 1 : oc.expr->size;
        cols.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < cols.size(); ++i) {
        auto taken = [&](const std::string& name, std::size_t upto) {
            for (std::size_t j = 0; j < upto; ++j)
                if (sameName(cols[j].name, name)) return true;
            return false;
        };
        if (!taken(cols[i].name, i)) continue;
        std::string base = cols[i].name;
        for (int k = 1;; ++k) {
            std::string candidate = base + "_" + std::to_string(k);
            if (!taken(candidate, i)) {
                cols[i].name = candidate;
                break;
            }
        }
    }
    return cols;
}

// Result rows before ordering, with their sort keys and (live results) the source row ids.
struct Produced {
    std::vector<db::Record> rows;
    std::vector<std::vector<Value>> sortKeys;
    std::vector<std::uint64_t> ids;
};

void addSortKey(const std::vector<OrderKey>& order, const db::Record& row, const Ctx& ctx,
                Produced& p) {
    if (order.empty()) return;
    std::vector<Value> k;
    for (const OrderKey& o : order)
        k.push_back(o.outIndex >= 0 ? row[o.outIndex] : o.expr->eval(ctx));
    p.sortKeys.push_back(std::move(k));
}

// One result row per joined row.
void projectRows(const BoundSelect& b, const Rows& in, bool withIds, Produced& p) {
    const std::size_t T = b.tables.size();
    std::vector<const Value*> ctxRows(T, nullptr);
    Ctx ctx{ctxRows.data(), nullptr};
    for (std::size_t r = 0; r < in.tuples.size(); r += T) {
        for (std::size_t t = 0; t < T; ++t) ctxRows[t] = in.row(t, in.tuples[r + t]);
        db::Record row;
        row.reserve(b.out.size());
        for (const OutColumn& oc : b.out) row.push_back(oc.expr->eval(ctx));
        addSortKey(b.order, row, ctx, p);
        if (withIds) p.ids.push_back(in.ids[0][in.tuples[r]]);
        p.rows.push_back(std::move(row));
    }
}

// One result row per group that passes HAVING.
void aggregateGroups(const BoundSelect& b, const Rows& in, Produced& p) {
    const std::size_t T = b.tables.size();
    std::vector<const Value*> ctxRows(T, nullptr);
    Ctx ctx{ctxRows.data(), nullptr};
    const std::size_t G = b.groupKeys.size(), A = b.aggs.size();
    KeyIndex groups(G);
    std::vector<AggState> states;
    std::vector<Value> tmp(G);
    std::vector<const Value*> kv(G);
    if (G == 0) states.resize(A);  // one group, even over no rows
    // Joined rows come in runs that share the rows the keys read (one trainee and each of its
    // instalments): such a run stays in its group without hashing the keys again.
    std::uint64_t keyTables = 0;
    for (const BPtr& k : b.groupKeys) keyTables |= k->tables;
    std::size_t g = 0;
    for (std::size_t r = 0; r < in.tuples.size(); r += T) {
        for (std::size_t t = 0; t < T; ++t) ctxRows[t] = in.row(t, in.tuples[r + t]);
        bool sameRows = G > 0 && r > 0;
        for (std::size_t t = 0; t < T && sameRows; ++t)
            if (keyTables & (1ULL << t)) sameRows = in.tuples[r + t] == in.tuples[r - T + t];
        if (G > 0 && !sameRows) {
            for (std::size_t k = 0; k < G; ++k) kv[k] = &b.groupKeys[k]->get(ctx, tmp[k]);
            std::int32_t id = groups.find(kv.data(), KeyIndex::hashKey(kv.data(), G), true, &tmp);
            g = static_cast<std::size_t>(id);
            if (states.size() < (g + 1) * A) states.resize((g + 1) * A);
        }
        for (std::size_t a = 0; a < A; ++a) accumulate(b.aggs[a], states[g * A + a], ctx);
    }
    const std::size_t nGroups = G == 0 ? 1 : groups.size();
    std::vector<std::size_t> groupOrder(nGroups);
    std::iota(groupOrder.begin(), groupOrder.end(), 0);
    if (G > 0 && b.order.empty()) {
        // The old engine returns groups in the order of the GROUP BY fields.
        std::stable_sort(groupOrder.begin(), groupOrder.end(), [&](std::size_t x, std::size_t y) {
            const Value* const* kx = groups.key(static_cast<std::int32_t>(x));
            const Value* const* ky = groups.key(static_cast<std::int32_t>(y));
            for (std::size_t k = 0; k < G; ++k)
                if (int c = orderValues(*kx[k], *ky[k])) return c < 0;
            return false;
        });
    }
    p.rows.reserve(groupOrder.size());
    std::vector<Value> aggValues(A);
    std::vector<const Value*> gv(G + A);
    for (std::size_t a = 0; a < A; ++a) gv[G + a] = &aggValues[a];
    Ctx gctx{nullptr, gv.data()};
    for (std::size_t g : groupOrder) {
        for (std::size_t k = 0; k < G; ++k) gv[k] = groups.key(static_cast<std::int32_t>(g))[k];
        for (std::size_t a = 0; a < A; ++a)
            aggValues[a] =
                states.size() > g * A + a ? finish(b.aggs[a], states[g * A + a]) : Value();
        if (b.having && b.having->truth(gctx) != 1) continue;
        db::Record row;
        for (const OutColumn& oc : b.out) row.push_back(oc.expr->eval(gctx));
        addSortKey(b.order, row, gctx, p);
        p.rows.push_back(std::move(row));
    }
}

// Stable: rows that tie keep the order they were produced in.
void sortRows(const std::vector<OrderKey>& order, Produced& p, bool withIds) {
    std::vector<std::size_t> idx(p.rows.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t x, std::size_t y) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            int c = orderValues(p.sortKeys[x][k], p.sortKeys[y][k]);
            if (c) return order[k].desc ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<db::Record> sorted;
    std::vector<std::uint64_t> sortedIds;
    sorted.reserve(idx.size());
    for (std::size_t i : idx) {
        sorted.push_back(std::move(p.rows[i]));
        if (withIds) sortedIds.push_back(p.ids[i]);
    }
    p.rows.swap(sorted);
    if (withIds) p.ids.swap(sortedIds);
}

// DISTINCT keeps the first of equal rows (moved whole, so the index's pointers stay valid).
void dropDuplicates(std::vector<db::Record>& rows, std::size_t width) {
    KeyIndex seen(width);
    std::vector<db::Record> kept;
    std::vector<const Value*> kv(width);
    for (db::Record& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) kv[k] = &row[k];
        std::size_t before = seen.size();
        seen.find(kv.data(), KeyIndex::hashKey(kv.data(), row.size()), true);
        if (seen.size() > before) kept.push_back(std::move(row));
    }
    rows.swap(kept);
}

ResultSet execute(const BoundSelect& b, const Plan& plan, bool wantLive) {
    const std::vector<OutColumn>& out = b.out;
    const bool live =
        wantLive && b.tables.size() == 1 && !b.aggregate && !b.distinct &&
        std::all_of(out.begin(), out.end(), [](const OutColumn& o) { return o.sourceColumn >= 0; });
    ResultSet rs;
    rs.columns = resultColumns(out);
    Produced p;
    {
        const Rows joined = scanAndJoin(b, plan);
        if (b.aggregate)
            aggregateGroups(b, joined, p);
        else
            projectRows(b, joined, live, p);
    }
    if (!b.order.empty()) sortRows(b.order, p, live);
    if (b.distinct) dropDuplicates(p.rows, out.size());
    rs.rows = std::move(p.rows);

    if (live) {
        std::vector<int> srcCols;
        for (const OutColumn& oc : out) srcCols.push_back(oc.sourceColumn);
        std::vector<int> sortedCols = srcCols;
        std::sort(sortedCols.begin(), sortedCols.end());
        // A column selected twice could not be written back unambiguously.
        if (std::adjacent_find(sortedCols.begin(), sortedCols.end()) == sortedCols.end()) {
            rs.live = true;
            rs.source = b.tables[0].src;
            rs.rowIds = std::move(p.ids);
            rs.sourceColumns = std::move(srcCols);
        }
    }
    return rs;
}

}  // namespace

void SourceTable::scanColumns(const std::vector<int>& columns,
                              const std::function<void(std::uint64_t, db::Value*)>& visit) {
    std::vector<Value> v(columns.size());
    scan([&](std::uint64_t id, const db::Record& r) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            v[i] = static_cast<std::size_t>(columns[i]) < r.size() ? r[columns[i]] : Value();
        visit(id, v.data());
    });
}

Statement::Statement(std::string_view text) : st_(std::make_unique<ast::Statement>(parse(text))) {}
Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

bool Statement::isSelect() const { return st_->kind == ast::Statement::SelectKind; }
bool Statement::isCreateTable() const { return st_->kind == ast::Statement::CreateTableKind; }

ResultSet Statement::select(Catalog& catalog, const std::vector<ParamValue>& params,
                            const os::Locale& locale, bool wantLive) const {
    if (!isSelect()) throw DatabaseError("Invalid use of keyword." + where("CREATE", 1));
    BoundSelect bound = bindSelect(st_->select, catalog, params, locale);
    return execute(bound, plan(bound), wantLive);
}

CreateTableDef Statement::createTable() const {
    if (!isCreateTable()) throw DatabaseError("Invalid use of keyword." + where("SELECT", 1));
    const ast::CreateTable& c = st_->create;
    CreateTableDef def;
    def.table = c.table;
    for (const ast::ColumnDef& col : c.columns) {
        for (const Column& prev : def.columns)
            if (sameName(prev.name, col.name))
                throw DatabaseError("Duplicate field name." + where(col.name, 1));
        def.columns.push_back({col.name, col.type, col.size});
    }
    // Paradox keys are the leading fields, in order.
    for (std::size_t k = 0; k < c.primaryKey.size(); ++k) {
        bool known = std::any_of(def.columns.begin(), def.columns.end(), [&](const Column& x) {
            return sameName(x.name, c.primaryKey[k]);
        });
        if (!known)
            throw DatabaseError("Invalid field name." + where(c.primaryKey[k], 1),
                                DatabaseError::Kind::FieldNotFound);
        if (k >= def.columns.size() || !sameName(def.columns[k].name, c.primaryKey[k]))
            throw DatabaseError("Capability not supported." + where(c.primaryKey[k], 1));
    }
    def.keyFieldCount = static_cast<int>(c.primaryKey.size());
    return def;
}

}  // namespace sql
