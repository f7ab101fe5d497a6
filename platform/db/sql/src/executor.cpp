// Execution of a planned SELECT: read, join, group, order, and the checks of CREATE TABLE.
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "binder.h"
#include "keyindex.h"
#include "parser.h"
#include "planner.h"
#include "scratch.h"
#include "sql/engine.h"
#include "stored.h"

namespace sql {
namespace {

// The rows of each table that passed its filters, and their joined combinations. A table that
// keeps its rows as stored keeps, of each row, the stored bytes of the columns the statement
// reads, laid end to end (decoded when a value is asked for); another keeps their values.
struct Rows {
    std::vector<std::vector<Value>> values;         // per table read as values
    std::vector<std::size_t> width;                 // per table: columns read
    std::vector<ScratchVector<std::uint64_t>> ids;  // per table, a row's id by its index
    std::vector<ScratchBytes> bytes;                // per table read as stored
    std::vector<std::unique_ptr<paradox::RecordCodec>> layouts;  // of those bytes
    std::vector<const paradox::RecordCodec*> codecs;  // per table: null when read as values
    ScratchVector<std::uint32_t> tuples;              // stride T, row index per table
    const Value* row(std::size_t t, std::size_t i) const { return values[t].data() + i * width[t]; }
    // Points a context at row i of table t.
    void set(std::size_t t, std::size_t i, Ctx& ctx) const {
        if (codecs[t])
            const_cast<const std::uint8_t**>(ctx.recs)[t] = bytes[t].data() + i * codecs[t]->size();
        else
            const_cast<const Value**>(ctx.rows)[t] = row(t, i);
    }
};

// Room for a context over every table.
struct CtxRoom {
    std::vector<const Value*> rows;
    std::vector<const std::uint8_t*> recs;
    Ctx ctx;
    explicit CtxRoom(const Rows& in) : rows(in.codecs.size()), recs(in.codecs.size()) {
        ctx.rows = rows.data();
        ctx.recs = recs.data();
        ctx.codecs = in.codecs.data();
    }
};

// A column of a table read as stored: its expression, else null.
const ColE* storedColumn(const BExpr* e, const Rows& in) {
    auto* c = dynamic_cast<const ColE*>(e);
    return c && in.codecs[static_cast<std::size_t>(c->t)] ? c : nullptr;
}

// A filter of a stored table: decided on the bytes when it compares a field with a constant.
struct StoredFilter {
    const BExpr* expr = nullptr;
    bool onBytes = false;
    stored::Test test;
};

StoredFilter storedFilter(const BExpr* e, const paradox::RecordCodec& codec) {
    StoredFilter f;
    f.expr = e;
    auto* cmp = dynamic_cast<const CmpE*>(e);
    if (!cmp) return f;
    const BExpr* col = cmp->a.get();
    const BExpr* k = cmp->b.get();
    CmpOp op = cmp->op;
    if (!dynamic_cast<const ColE*>(col)) {
        std::swap(col, k);
        // The constant now stands on the right: the order comparisons turn round.
        op = op == CmpOp::Lt   ? CmpOp::Gt
             : op == CmpOp::Gt ? CmpOp::Lt
             : op == CmpOp::Le ? CmpOp::Ge
             : op == CmpOp::Ge ? CmpOp::Le
                               : op;
    }
    auto* c = dynamic_cast<const ColE*>(col);
    auto* v = dynamic_cast<const ConstE*>(k);
    if (c && v && !db::isNull(v->v)) f.onBytes = f.test.compile(codec, c->column, op, v->v);
    return f;
}

Rows scanAndJoin(const BoundSelect& b, const Plan& p) {
    const std::size_t T = b.tables.size();
    Rows out;
    out.values.resize(T);
    out.width.resize(T);
    out.ids.resize(T);
    out.bytes.resize(T);
    out.layouts.resize(T);
    out.codecs.assign(T, nullptr);
    for (std::size_t t = 0; t < T; ++t) {
        const paradox::RecordCodec* codec = b.tables[t].src->codec();
        if (!codec) continue;
        // Blob fields live outside the record: a table whose statement reads one reads values.
        std::vector<paradox::FieldDesc> kept;
        for (int c : b.tables[t].used) {
            const paradox::FieldType type = codec->type(c);
            if (!codec->inRecord(c) || type == paradox::FieldType::BCD) {
                codec = nullptr;
                break;
            }
            const bool sized =
                type == paradox::FieldType::Alpha || type == paradox::FieldType::Bytes;
            kept.push_back({"", type, sized ? codec->width(c) : 0});
        }
        if (!codec) continue;
        out.layouts[t] = std::make_unique<paradox::RecordCodec>(kept);
        out.codecs[t] = out.layouts[t].get();
    }

    // Scan each table with the conditions that read it alone, keeping the rows that pass.
    for (std::size_t t = 0; t < T; ++t) {
        CtxRoom room(out);
        Ctx& ctx = room.ctx;
        if (const paradox::RecordCodec* layout = out.codecs[t]) {
            const paradox::RecordCodec& codec = *b.tables[t].src->codec();
            const std::vector<int>& used = b.tables[t].used;
            std::vector<StoredFilter> filters;
            for (const BExpr* f : p.filters[t]) filters.push_back(storedFilter(f, codec));
            const std::size_t stride = layout->size();
            ScratchBytes& kept = out.bytes[t];
            const std::size_t hint = b.tables[t].src->rowCountHint();
            kept.reserve(hint * stride);
            out.ids[t].reserve(hint);
            // A row's bytes of the columns read, laid out for a condition evaluated on values.
            std::vector<std::uint8_t> laidOut(stride);
            // Where each column read lies in the record and in the kept bytes, and its width.
            std::vector<std::array<int, 3>> fields;
            for (std::size_t k = 0; k < used.size(); ++k)
                fields.push_back({codec.offset(used[k]), layout->offset(static_cast<int>(k)),
                                  codec.width(used[k])});
            auto lay = [&](const std::uint8_t* rec, std::uint8_t* to) {
                for (const auto& [from, at, width] : fields) {
                    switch (width) {  // the usual widths copied without a call
                        case 2:
                            std::memcpy(to + at, rec + from, 2);
                            break;
                        case 4:
                            std::memcpy(to + at, rec + from, 4);
                            break;
                        case 8:
                            std::memcpy(to + at, rec + from, 8);
                            break;
                        default:
                            std::memcpy(to + at, rec + from, static_cast<std::size_t>(width));
                    }
                }
            };
            b.tables[t].src->scanRecords([&](std::uint64_t id, const std::uint8_t* rec) {
                bool laid = false;
                for (const StoredFilter& f : filters) {
                    if (!f.onBytes && !laid) {
                        lay(rec, laidOut.data());
                        room.recs[t] = laidOut.data();
                        laid = true;
                    }
                    if ((f.onBytes ? f.test.truth(rec) : f.expr->truth(ctx)) != 1) return;
                }
                lay(rec, kept.append(stride));
                out.ids[t].push_back(id);
            });
            continue;
        }
        const std::size_t w = out.width[t] = b.tables[t].used.size();
        std::vector<Value>& kept = out.values[t];
        // Room for every row once: growing would move every value kept so far, again and again.
        const std::size_t hint = b.tables[t].src->rowCountHint();
        kept.reserve(hint * w);
        out.ids[t].reserve(hint);
        b.tables[t].src->scanColumns(b.tables[t].used, [&](std::uint64_t id, Value* v) {
            room.rows[t] = v;
            for (const BExpr* f : p.filters[t])
                if (f->truth(ctx) != 1) return;
            for (std::size_t i = 0; i < w; ++i) kept.push_back(std::move(v[i]));
            out.ids[t].push_back(id);
        });
    }

    ScratchVector<std::uint32_t>& tuples = out.tuples;
    std::uint64_t joined = 0;
    CtxRoom room(out);
    Ctx& ctx = room.ctx;
    auto setCtx = [&](const std::uint32_t* tup) {
        for (std::size_t t = 0; t < T; ++t)
            if (joined & (1ULL << t)) out.set(t, tup[t], ctx);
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
        ScratchVector<std::uint32_t> joinedTuples;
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
            // Whole-number fields of stored rows on both sides: the keys are their numbers, read
            // from the bytes (fields of different widths meet), and nothing is decoded.
            bool whole = true;
            for (const auto& k : keys)
                for (const BExpr* e : {k.first, k.second}) {
                    const ColE* c = storedColumn(e, out);
                    whole = whole && c &&
                            stored::isWholeField(
                                out.codecs[static_cast<std::size_t>(c->t)]->type(c->c));
                }
            KeyIndex index(whole ? 0 : w);
            BytesIndex numbers(whole ? 8 * w : 1);
            std::vector<Value> tmp(w);
            std::vector<const Value*> kv(w);
            std::vector<std::uint8_t> image(8 * w);
            // The id of a row's key (-2 for a key with a null, which never equals anything).
            auto keyId = [&](bool build) -> std::int32_t {
                if (whole) {
                    for (std::size_t k = 0; k < w; ++k) {
                        auto* c = static_cast<const ColE*>(build ? keys[k].second : keys[k].first);
                        const auto t = static_cast<std::size_t>(c->t);
                        if (out.codecs[t]->isNull(ctx.recs[t], c->c)) return -2;
                        const std::int64_t v = out.codecs[t]->integer(ctx.recs[t], c->c);
                        std::memcpy(&image[8 * k], &v, 8);
                    }
                    return numbers.find(image.data(), build);
                }
                for (std::size_t k = 0; k < w; ++k) {
                    kv[k] = &(build ? keys[k].second : keys[k].first)->get(ctx, tmp[k]);
                    if (db::isNull(*kv[k])) return -2;
                }
                return index.find(kv.data(), KeyIndex::hashKey(kv.data(), w), build,
                                  build ? &tmp : nullptr);
            };
            ScratchVector<std::int32_t> head, tail, count;
            ScratchVector<std::int32_t> chain(n, -1);
            for (std::size_t i = 0; i < n; ++i) {
                out.set(static_cast<std::size_t>(next), i, ctx);
                const std::int32_t id = keyId(true);
                if (id < 0) continue;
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
            ScratchVector<std::int32_t> match(tuples.size() / T, -1);
            std::size_t total = 0;
            for (std::size_t r = 0; r < tuples.size(); r += T) {
                setCtx(&tuples[r]);
                const std::int32_t id = keyId(false);
                if (id < 0) continue;
                match[r / T] = id;
                total += static_cast<std::size_t>(count[id]);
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
    CtxRoom room(in);
    Ctx& ctx = room.ctx;
    for (std::size_t r = 0; r < in.tuples.size(); r += T) {
        for (std::size_t t = 0; t < T; ++t) in.set(t, in.tuples[r + t], ctx);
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
    CtxRoom room(in);
    Ctx& ctx = room.ctx;
    const std::size_t G = b.groupKeys.size(), A = b.aggs.size();
    // Keys that are fields of stored rows with images that are equal and order as their values
    // group on those bytes; each group's keys are decoded once, from one of its rows, for output.
    std::vector<const ColE*> imaged;
    std::size_t imageWidth = 0;
    for (const BPtr& k : b.groupKeys) {
        const ColE* c = storedColumn(k.get(), in);
        if (!c || !stored::keyed(*in.codecs[static_cast<std::size_t>(c->t)], c->c)) break;
        imaged.push_back(c);
        imageWidth += static_cast<std::size_t>(
            stored::imageWidth(*in.codecs[static_cast<std::size_t>(c->t)], c->c));
    }
    const bool onBytes = G > 0 && imaged.size() == G;
    KeyIndex groups(onBytes ? 0 : G);
    BytesIndex images(onBytes ? imageWidth : 1);
    std::vector<std::uint8_t> image(imageWidth);
    ScratchVector<std::size_t> first;  // by group on bytes: its first joined row
    ScratchVector<AggState> states;
    std::vector<Value> tmp(G);
    std::vector<const Value*> kv(G);
    if (G == 0) states.resize(A);  // one group, even over no rows
    // Joined rows come in runs that share the rows the keys read (one trainee and each of its
    // instalments): such a run stays in its group without hashing the keys again.
    std::uint64_t keyTables = 0;
    for (const BPtr& k : b.groupKeys) keyTables |= k->tables;
    std::size_t g = 0;
    for (std::size_t r = 0; r < in.tuples.size(); r += T) {
        for (std::size_t t = 0; t < T; ++t) in.set(t, in.tuples[r + t], ctx);
        bool sameRows = G > 0 && r > 0;
        for (std::size_t t = 0; t < T && sameRows; ++t)
            if (keyTables & (1ULL << t)) sameRows = in.tuples[r + t] == in.tuples[r - T + t];
        if (G > 0 && !sameRows) {
            std::int32_t id;
            if (onBytes) {
                std::uint8_t* at = image.data();
                for (const ColE* c : imaged) {
                    const auto& codec = *in.codecs[static_cast<std::size_t>(c->t)];
                    stored::image(codec, ctx.recs[c->t], c->c, at);
                    at += stored::imageWidth(codec, c->c);
                }
                id = images.find(image.data(), true);
                if (static_cast<std::size_t>(id) == first.size()) first.push_back(r);
            } else {
                for (std::size_t k = 0; k < G; ++k) kv[k] = &b.groupKeys[k]->get(ctx, tmp[k]);
                id = groups.find(kv.data(), KeyIndex::hashKey(kv.data(), G), true, &tmp);
            }
            g = static_cast<std::size_t>(id);
            if (states.size() < (g + 1) * A) states.resize((g + 1) * A);
        }
        for (std::size_t a = 0; a < A; ++a) accumulate(b.aggs[a], states[g * A + a], ctx);
    }
    const std::size_t nGroups = G == 0 ? 1 : onBytes ? images.size() : groups.size();
    std::vector<std::size_t> groupOrder(nGroups);
    std::iota(groupOrder.begin(), groupOrder.end(), 0);
    if (G > 0 && b.order.empty()) {
        // The old engine returns groups in the order of the GROUP BY fields.
        std::stable_sort(groupOrder.begin(), groupOrder.end(), [&](std::size_t x, std::size_t y) {
            if (onBytes)
                return std::memcmp(images.key(static_cast<std::int32_t>(x)),
                                   images.key(static_cast<std::int32_t>(y)), imageWidth) < 0;
            const Value* const* kx = groups.key(static_cast<std::int32_t>(x));
            const Value* const* ky = groups.key(static_cast<std::int32_t>(y));
            for (std::size_t k = 0; k < G; ++k)
                if (int c = orderValues(*kx[k], *ky[k])) return c < 0;
            return false;
        });
    }
    p.rows.reserve(groupOrder.size());
    std::vector<Value> aggValues(A), keyValues(onBytes ? G : 0);
    std::vector<const Value*> gv(G + A);
    for (std::size_t a = 0; a < A; ++a) gv[G + a] = &aggValues[a];
    for (std::size_t k = 0; k < keyValues.size(); ++k) gv[k] = &keyValues[k];
    Ctx gctx{nullptr, gv.data()};
    for (std::size_t g : groupOrder) {
        if (onBytes) {
            for (std::size_t t = 0; t < T; ++t) in.set(t, in.tuples[first[g] + t], ctx);
            for (std::size_t k = 0; k < G; ++k) keyValues[k] = imaged[k]->eval(ctx);
        } else {
            for (std::size_t k = 0; k < G; ++k) gv[k] = groups.key(static_cast<std::int32_t>(g))[k];
        }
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
