#include "binder.h"

namespace sql {
namespace {

std::string baseNameOf(const std::string& name) {
    std::string s = name;
    std::size_t slash = s.find_last_of("\\/");
    if (slash != std::string::npos) s = s.substr(slash + 1);
    std::size_t dot = s.find_last_of('.');
    if (dot != std::string::npos) s = s.substr(0, dot);
    return upper(s);
}

enum class Mode { Row, Group };

class Binder {
public:
    Binder(const ast::Select& s, Catalog& cat, const std::vector<ParamValue>& params,
           const os::Locale& loc)
        : params_(params), locale_(loc) {
        if (s.from.size() > 64) throw DatabaseError("Capability not supported.");
        for (const ast::TableRef& r : s.from) {
            BoundTable t;
            t.ref = r;
            t.src = cat.table(r.name);
            t.correlation = upper(r.correlation);
            t.baseName = baseNameOf(r.name);
            tables.push_back(std::move(t));
        }
    }

    std::vector<BoundTable> tables;
    std::vector<BPtr> groupKeys;
    std::vector<const ast::Expr*> groupAst;
    std::vector<Agg> aggs;

    BPtr bind(const ast::Expr& e, Mode mode) {
        if (mode == Mode::Group) {
            if (BPtr g = matchGroup(e)) return g;
            if (e.kind == ast::ExprKind::Aggregate) return bindAggregate(e);
            if (e.kind == ast::ExprKind::Column)
                throw DatabaseError("Field in select list must be in GROUP BY clause." +
                                    where(e.text, e.line));
        }
        switch (e.kind) {
            case ast::ExprKind::Literal: {
                auto c = std::make_unique<ConstE>();
                c->v = e.value;
                if (std::holds_alternative<std::string>(e.value)) {
                    c->type = db::ftString;
                    c->size = static_cast<int>(std::get<std::string>(e.value).size());
                } else if (std::holds_alternative<std::int64_t>(e.value)) {
                    c->type = db::ftInteger;
                } else if (std::holds_alternative<double>(e.value)) {
                    c->type = db::ftFloat;
                }
                return c;
            }
            case ast::ExprKind::Param: {
                for (const ParamValue& p : params_) {
                    if (!sameName(p.name, e.name)) continue;
                    auto c = std::make_unique<ConstE>();
                    c->v = p.value;
                    c->type = p.type;
                    if (c->type == db::ftUnknown) {
                        if (std::holds_alternative<std::string>(p.value))
                            c->type = db::ftString;
                        else if (std::holds_alternative<std::int64_t>(p.value))
                            c->type = db::ftInteger;
                        else if (std::holds_alternative<double>(p.value))
                            c->type = db::ftFloat;
                        else if (std::holds_alternative<bool>(p.value))
                            c->type = db::ftBoolean;
                    }
                    if (auto* str = std::get_if<std::string>(&p.value))
                        c->size = static_cast<int>(str->size());
                    return c;
                }
                throw DatabaseError("No value for parameter '" + e.name + "'");
            }
            case ast::ExprKind::Column:
                return bindColumn(e);
            case ast::ExprKind::Aggregate:
                throw DatabaseError("Invalid use of keyword." + where(e.op, e.line));
            case ast::ExprKind::Unary: {
                BPtr a = bind(*e.args[0], mode);
                if (e.op == "NOT") {
                    requireBoolean(*a);
                    auto n = std::make_unique<NotE>();
                    n->tables = a->tables;
                    n->type = db::ftBoolean;
                    n->a = std::move(a);
                    return fold(std::move(n));
                }
                if (typeClass(a->type) != TypeClass::Number &&
                    typeClass(a->type) != TypeClass::Null)
                    typeMismatch();
                auto n = std::make_unique<NegE>();
                n->tables = a->tables;
                n->type = a->type == db::ftAutoInc ? db::ftInteger : a->type;
                n->a = std::move(a);
                return fold(std::move(n));
            }
            case ast::ExprKind::Binary:
                return bindBinary(e, mode);
            case ast::ExprKind::IsNull: {
                auto n = std::make_unique<IsNullE>();
                n->a = bind(*e.args[0], mode);
                n->negated = e.negated;
                n->tables = n->a->tables;
                n->type = db::ftBoolean;
                return n;
            }
            case ast::ExprKind::Like: {
                auto n = std::make_unique<LikeE>();
                n->a = bind(*e.args[0], mode);
                n->b = bind(*e.args[1], mode);
                for (BExpr* x : {n->a.get(), n->b.get()}) {
                    TypeClass k = typeClass(x->type);
                    if (k != TypeClass::Text && k != TypeClass::Null) typeMismatch();
                }
                n->negated = e.negated;
                n->tables = n->a->tables | n->b->tables;
                n->type = db::ftBoolean;
                return n;
            }
            case ast::ExprKind::In: {
                auto n = std::make_unique<InE>();
                n->a = bind(*e.args[0], mode);
                n->tables = n->a->tables;
                for (std::size_t i = 1; i < e.args.size(); ++i) {
                    BPtr item = bind(*e.args[i], mode);
                    comparable(n->a, item);
                    n->tables |= item->tables;
                    n->list.push_back(std::move(item));
                }
                n->negated = e.negated;
                n->type = db::ftBoolean;
                return n;
            }
        }
        typeMismatch();
    }

    void requireBoolean(const BExpr& e) const {
        TypeClass k = typeClass(e.type);
        if (k != TypeClass::Boolean && k != TypeClass::Null) typeMismatch();
    }

    static std::string nameOf(const ast::Expr& e) {
        if (e.kind == ast::ExprKind::Column) return e.name;
        if (e.kind == ast::ExprKind::Aggregate) {
            std::string arg = e.args.empty() ? "*" : nameOf(*e.args[0]);
            return e.op + " OF " + upper(arg);
        }
        return e.text;
    }

private:
    BPtr bindColumn(const ast::Expr& e) {
        int foundT = -1, foundC = -1;
        for (std::size_t t = 0; t < tables.size(); ++t) {
            const BoundTable& bt = tables[t];
            if (!e.qualifier.empty()) {
                std::string q = upper(e.qualifier);
                bool match = bt.correlation.empty() ? (q == bt.baseName || q == upper(bt.ref.name))
                                                    : q == bt.correlation;
                if (!match) continue;
            }
            const std::vector<Column>& cols = bt.src->columns();
            for (std::size_t c = 0; c < cols.size(); ++c) {
                if (!sameName(cols[c].name, e.name)) continue;
                if (foundT >= 0 && foundT != static_cast<int>(t))
                    throw DatabaseError("Ambiguous field name." + where(e.text, e.line));
                if (foundT < 0) {
                    foundT = static_cast<int>(t);
                    foundC = static_cast<int>(c);
                }
            }
        }
        if (foundT < 0)
            throw DatabaseError("Invalid field name." + where(e.text, e.line),
                                DatabaseError::Kind::FieldNotFound);
        tables[foundT].src->checkReadable(foundC);
        auto c = std::make_unique<ColE>();
        c->t = foundT;
        c->c = tables[foundT].use(foundC);
        c->column = foundC;
        const Column& col = tables[foundT].src->columns()[foundC];
        c->type = col.type;
        c->size = col.size;
        c->tables = 1ULL << foundT;
        return c;
    }

    // Constant subtrees are computed once.
    BPtr fold(BPtr e) {
        if (e->tables != 0 || e->isConst() || dynamic_cast<GroupE*>(e.get())) return e;
        if (containsGroupRef_) return e;
        Ctx none;
        auto c = std::make_unique<ConstE>();
        c->v = e->eval(none);
        c->type = e->type;
        c->size = e->size;
        return c;
    }

    // Makes two operands comparable: a text constant beside a date reads as a date.
    void comparable(BPtr& a, BPtr& b) {
        TypeClass ka = typeClass(a->type), kb = typeClass(b->type);
        if (ka == TypeClass::Null || kb == TypeClass::Null || ka == kb) {
            if (ka == TypeClass::Bytes && kb == TypeClass::Bytes) typeMismatch();
            return;
        }
        if (ka == TypeClass::Date && kb == TypeClass::Text) return asDate(b, a->type);
        if (kb == TypeClass::Date && ka == TypeClass::Text) return asDate(a, b->type);
        typeMismatch();
    }

    void asDate(BPtr& text, db::DataType dateType) {
        if (text->tables != 0) typeMismatch();
        auto cast = std::make_unique<DateCastE>();
        cast->locale = &locale_;
        cast->type = dateType == db::ftTime ? db::ftDate : dateType;
        cast->a = std::move(text);
        text = fold(std::move(cast));
    }

    BPtr bindBinary(const ast::Expr& e, Mode mode) {
        BPtr a = bind(*e.args[0], mode);
        BPtr b = bind(*e.args[1], mode);
        const std::string& op = e.op;
        std::uint64_t mask = a->tables | b->tables;
        if (op == "AND" || op == "OR") {
            requireBoolean(*a);
            requireBoolean(*b);
            auto n = std::make_unique<LogicE>();
            n->isAnd = op == "AND";
            n->a = std::move(a);
            n->b = std::move(b);
            n->tables = mask;
            n->type = db::ftBoolean;
            return fold(std::move(n));
        }
        if (op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=") {
            comparable(a, b);
            auto n = std::make_unique<CmpE>();
            n->op = op == "="    ? CmpOp::Eq
                    : op == "<>" ? CmpOp::Ne
                    : op == "<"  ? CmpOp::Lt
                    : op == "<=" ? CmpOp::Le
                    : op == ">"  ? CmpOp::Gt
                                 : CmpOp::Ge;
            n->a = std::move(a);
            n->b = std::move(b);
            n->tables = mask;
            n->type = db::ftBoolean;
            return fold(std::move(n));
        }
        auto n = std::make_unique<ArithE>();
        TypeClass ka = typeClass(a->type), kb = typeClass(b->type);
        auto isNum = [](TypeClass k) { return k == TypeClass::Number || k == TypeClass::Null; };
        if (op == "||") {
            if ((ka != TypeClass::Text && ka != TypeClass::Null) ||
                (kb != TypeClass::Text && kb != TypeClass::Null))
                typeMismatch();
            n->op = '|';
            n->type = db::ftString;
            n->size = std::min(a->size + b->size, 255);
        } else {
            n->op = op[0];
            if (isNum(ka) && isNum(kb)) {
                n->type = (isWhole(a->type) && isWhole(b->type) && op != "/") ? db::ftInteger
                                                                              : db::ftFloat;
                if (a->type == db::ftCurrency || b->type == db::ftCurrency)
                    n->type = db::ftCurrency;
            } else if (ka == TypeClass::Date && isNum(kb) && (op == "+" || op == "-")) {
                n->type = a->type;
            } else if (kb == TypeClass::Date && isNum(ka) && op == "+") {
                n->type = b->type;
            } else if (ka == TypeClass::Date && kb == TypeClass::Date && op == "-") {
                n->type = db::ftFloat;
            } else {
                typeMismatch();
            }
        }
        n->a = std::move(a);
        n->b = std::move(b);
        n->tables = mask;
        return fold(std::move(n));
    }

    // A select-list expression that is one of the GROUP BY expressions.
    BPtr matchGroup(const ast::Expr& e) {
        if (e.kind == ast::ExprKind::Literal || e.kind == ast::ExprKind::Param ||
            e.kind == ast::ExprKind::Aggregate)
            return nullptr;
        int found = -1;
        if (e.kind == ast::ExprKind::Column) {
            BPtr col = bindColumn(e);
            auto* ce = static_cast<ColE*>(col.get());
            for (std::size_t i = 0; i < groupKeys.size() && found < 0; ++i) {
                auto* g = dynamic_cast<ColE*>(groupKeys[i].get());
                if (g && g->t == ce->t && g->c == ce->c) found = static_cast<int>(i);
            }
        } else {
            for (std::size_t i = 0; i < groupAst.size() && found < 0; ++i)
                if (upper(groupAst[i]->text) == upper(e.text)) found = static_cast<int>(i);
        }
        if (found < 0) return nullptr;
        auto g = std::make_unique<GroupE>();
        g->i = found;
        g->type = groupKeys[found]->type;
        g->size = groupKeys[found]->size;
        containsGroupRef_ = true;
        return g;
    }

    BPtr bindAggregate(const ast::Expr& e) {
        Agg agg;
        const std::string& op = e.op;
        agg.op = op == "SUM"   ? AggOp::Sum
                 : op == "AVG" ? AggOp::Avg
                 : op == "MIN" ? AggOp::Min
                 : op == "MAX" ? AggOp::Max
                               : AggOp::Count;
        agg.distinct = e.distinct;
        if (!e.args.empty()) {
            agg.arg = bind(*e.args[0], Mode::Row);
            TypeClass k = typeClass(agg.arg->type);
            if ((op == "SUM" || op == "AVG") && k != TypeClass::Number && k != TypeClass::Null)
                typeMismatch();
            if ((op == "MIN" || op == "MAX") && k == TypeClass::Bytes) typeMismatch();
        }
        db::DataType at = agg.arg ? agg.arg->type : db::ftUnknown;
        if (at == db::ftAutoInc) at = db::ftInteger;
        if (op == "COUNT")
            agg.type = db::ftInteger;
        else if (op == "AVG")
            agg.type = db::ftFloat;
        else if (op == "SUM")
            agg.type =
                isWhole(at) ? db::ftInteger : (at == db::ftCurrency ? db::ftCurrency : db::ftFloat);
        else
            agg.type = at;
        auto g = std::make_unique<GroupE>();
        g->i = static_cast<int>(groupKeys.size() + aggs.size());
        g->type = agg.type;
        g->size = agg.arg ? agg.arg->size : 0;
        aggs.push_back(std::move(agg));
        containsGroupRef_ = true;
        return g;
    }

    const std::vector<ParamValue>& params_;
    const os::Locale& locale_;
    bool containsGroupRef_ = false;
};

bool hasAggregate(const ast::Expr* e) {
    if (!e) return false;
    if (e->kind == ast::ExprKind::Aggregate) return true;
    for (const ast::ExprPtr& a : e->args)
        if (hasAggregate(a.get())) return true;
    return false;
}

void splitAnd(BPtr e, std::vector<BPtr>& out) {
    if (auto* l = dynamic_cast<LogicE*>(e.get()); l && l->isAnd) {
        splitAnd(std::move(l->a), out);
        splitAnd(std::move(l->b), out);
        return;
    }
    out.push_back(std::move(e));
}

}  // namespace

BoundSelect bindSelect(const ast::Select& s, Catalog& cat, const std::vector<ParamValue>& params,
                       const os::Locale& locale) {
    Binder b(s, cat, params, locale);
    const std::size_t T = b.tables.size();
    BoundSelect bs;

    bool aggregate = !s.groupBy.empty() || hasAggregate(s.having.get());
    for (const ast::SelectItem& it : s.items) aggregate = aggregate || hasAggregate(it.expr.get());
    for (const ast::OrderItem& o : s.orderBy) aggregate = aggregate || hasAggregate(o.expr.get());

    // WHERE, split into conjuncts.
    if (s.where) {
        if (hasAggregate(s.where.get()))
            throw DatabaseError("Invalid use of keyword." + where("WHERE", s.where->line));
        BPtr w = b.bind(*s.where, Mode::Row);
        b.requireBoolean(*w);
        std::vector<BPtr> parts;
        splitAnd(std::move(w), parts);
        bs.where = std::move(parts);
    }

    // GROUP BY keys (before the select list, which refers to them).
    for (const ast::ExprPtr& g : s.groupBy) {
        if (hasAggregate(g.get()))
            throw DatabaseError("Invalid use of keyword." + where("GROUP BY", g->line));
        b.groupKeys.push_back(b.bind(*g, Mode::Row));
        b.groupAst.push_back(g.get());
    }
    const Mode outMode = aggregate ? Mode::Group : Mode::Row;

    // Select list.
    std::vector<OutColumn> out;
    for (const ast::SelectItem& it : s.items) {
        if (it.star) {
            bool any = false;
            for (std::size_t t = 0; t < T; ++t) {
                const BoundTable& bt = b.tables[t];
                if (!it.qualifier.empty()) {
                    std::string q = upper(it.qualifier);
                    if (bt.correlation.empty() ? (q != bt.baseName && q != upper(bt.ref.name))
                                               : q != bt.correlation)
                        continue;
                }
                any = true;
                const std::vector<Column>& cols = bt.src->columns();
                for (std::size_t c = 0; c < cols.size(); ++c) {
                    ast::Expr ref;
                    ref.kind = ast::ExprKind::Column;
                    ref.qualifier = bt.correlation.empty() ? bt.ref.name : bt.ref.correlation;
                    ref.name = cols[c].name;
                    ref.text = ref.qualifier + "." + ref.name;
                    OutColumn oc;
                    oc.expr = b.bind(ref, outMode);
                    oc.name = cols[c].name;
                    if (T == 1) oc.sourceColumn = static_cast<int>(c);
                    out.push_back(std::move(oc));
                }
            }
            if (!any)
                throw DatabaseError("Invalid field name." + where(it.qualifier + ".*", 1),
                                    DatabaseError::Kind::FieldNotFound);
            continue;
        }
        OutColumn oc;
        oc.expr = b.bind(*it.expr, outMode);
        oc.name = it.alias.empty() ? Binder::nameOf(*it.expr) : it.alias;
        if (T == 1 && !aggregate)
            if (auto* ce = dynamic_cast<ColE*>(oc.expr.get())) oc.sourceColumn = ce->column;
        out.push_back(std::move(oc));
    }

    BPtr having;
    if (s.having) {
        having = b.bind(*s.having, Mode::Group);
        b.requireBoolean(*having);
    }

    // ORDER BY: a select alias, a position, or an expression.
    std::vector<OrderKey> order;
    for (const ast::OrderItem& o : s.orderBy) {
        OrderKey k;
        k.desc = o.descending;
        const ast::Expr& e = *o.expr;
        if (e.kind == ast::ExprKind::Literal && std::holds_alternative<std::int64_t>(e.value)) {
            std::int64_t pos = std::get<std::int64_t>(e.value);
            if (pos < 1 || pos > static_cast<std::int64_t>(out.size()))
                throw DatabaseError("Invalid field name." + where(e.text, e.line));
            k.outIndex = static_cast<int>(pos - 1);
        } else {
            if (e.kind == ast::ExprKind::Column && e.qualifier.empty()) {
                for (std::size_t i = 0; i < s.items.size() && i < out.size(); ++i)
                    if (!s.items[i].alias.empty() && sameName(s.items[i].alias, e.name))
                        k.outIndex = static_cast<int>(i);
            }
            if (k.outIndex < 0) k.expr = b.bind(e, outMode);
        }
        order.push_back(std::move(k));
    }

    bs.tables = std::move(b.tables);
    bs.aggregate = aggregate;
    bs.distinct = s.distinct;
    bs.groupKeys = std::move(b.groupKeys);
    bs.aggs = std::move(b.aggs);
    bs.out = std::move(out);
    bs.having = std::move(having);
    bs.order = std::move(order);
    return bs;
}

}  // namespace sql
