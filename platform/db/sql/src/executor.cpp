// Binding, planning and execution of SELECT; checking of CREATE TABLE.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "ascii.h"
#include "ast.h"
#include "db/error.h"
#include "keyindex.h"
#include "parser.h"
#include "sql/engine.h"
#include "values.h"

namespace sql {
namespace {

using db::DatabaseError;
using db::Value;

using ascii::upper;
bool sameName(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

std::string where(const std::string& token, int line) {
  return "\nToken: " + token + "\nLine Number: " + std::to_string(line);
}
[[noreturn]] void typeMismatch() { throw DatabaseError("Type mismatch in expression.", DatabaseError::Kind::TypeMismatch); }

// ---- bound expressions ----

struct Ctx {
  const db::Record* const* rows = nullptr;
  const Value* group = nullptr;
};

const Value kNull;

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

Value truthValue(int t) { return t < 0 ? Value() : Value(t == 1); }

struct ConstE : BExpr {
  Value v;
  Value eval(const Ctx&) const override { return v; }
  const Value* ref(const Ctx&) const override { return &v; }
  bool isConst() const override { return true; }
};

struct ColE : BExpr {
  int t = 0, c = 0;
  const Value* ref(const Ctx& x) const override {
    const db::Record* r = x.rows[t];
    return static_cast<std::size_t>(c) < r->size() ? &(*r)[c] : &kNull;
  }
  Value eval(const Ctx& x) const override { return *ref(x); }
};

struct GroupE : BExpr {
  int i = 0;
  const Value* ref(const Ctx& x) const override { return &x.group[i]; }
  Value eval(const Ctx& x) const override { return x.group[i]; }
};

struct CmpE : BExpr {
  std::string op;
  BPtr a, b;
  int truth(const Ctx& c) const override {
    Value ta, tb;
    const Value& va = a->get(c, ta);
    const Value& vb = b->get(c, tb);
    if (db::isNull(va) || db::isNull(vb)) return -1;
    bool ok;
    int r = compareValues(va, vb, ok);
    if (!ok) return -1;
    if (op == "=") return r == 0;
    if (op == "<>") return r != 0;
    if (op == "<") return r < 0;
    if (op == "<=") return r <= 0;
    if (op == ">") return r > 0;
    return r >= 0;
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
bool likeMatch(std::string_view s, std::string_view p) {
  std::size_t si = 0, pi = 0, starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '_' || p[pi] == s[si])) { ++si; ++pi; }
    else if (pi < p.size() && p[pi] == '%') { starP = pi++; starS = si; }
    else if (starP != std::string_view::npos) { pi = starP + 1; si = ++starS; }
    else return false;
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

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
      if (db::isNull(ve)) { unknown = true; continue; }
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
      bool over = op == '+' ? __builtin_add_overflow(*ia, *ib, &r)
                : op == '-' ? __builtin_sub_overflow(*ia, *ib, &r)
                            : __builtin_mul_overflow(*ia, *ib, &r);
      if (!over) return r;
    }
    double x, y;
    if (!numeric(va, x) || !numeric(vb, y)) return Value();
    switch (op) {
      case '+': return x + y;
      case '-': return x - y;
      case '*': return x * y;
      default: return y == 0 ? Value() : Value(x / y);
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

struct Agg {
  std::string op;
  bool distinct = false;
  BPtr arg;  // null for COUNT(*)
  db::DataType type = db::ftUnknown;
};

struct AggState {
  std::int64_t count = 0;
  double sum = 0;
  std::int64_t isum = 0;
  bool intOverflow = false;
  Value best;
  std::unique_ptr<std::set<Value, bool (*)(const Value&, const Value&)>> seen;
};

bool valueLess(const Value& a, const Value& b) { return orderValues(a, b) < 0; }

void accumulate(const Agg& agg, AggState& st, const Ctx& c) {
  if (!agg.arg) {
    ++st.count;
    return;
  }
  Value tmp;
  const Value& v = agg.arg->get(c, tmp);
  if (db::isNull(v)) return;  // aggregates skip nulls
  if (agg.distinct) {
    if (!st.seen) st.seen = std::make_unique<std::set<Value, bool (*)(const Value&, const Value&)>>(valueLess);
    if (!st.seen->insert(v).second) return;
  }
  ++st.count;
  if (agg.op == "SUM" || agg.op == "AVG") {
    double d = 0;
    numeric(v, d);
    st.sum += d;
    if (auto* i = std::get_if<std::int64_t>(&v))
      st.intOverflow = st.intOverflow || __builtin_add_overflow(st.isum, *i, &st.isum);
    else
      st.intOverflow = true;
  } else if (agg.op == "MIN" || agg.op == "MAX") {
    if (db::isNull(st.best)) st.best = v;
    else {
      int r = orderValues(v, st.best);
      if (agg.op == "MIN" ? r < 0 : r > 0) st.best = v;
    }
  }
}

Value finish(const Agg& agg, const AggState& st) {
  if (agg.op == "COUNT") return st.count;
  if (agg.op == "MIN" || agg.op == "MAX") return st.best;
  if (st.count == 0) return Value();
  if (agg.op == "AVG") return st.sum / static_cast<double>(st.count);
  if (isWhole(agg.type) && !st.intOverflow) return st.isum;
  return st.sum;
}

// ---- binding ----

struct BoundTable {
  ast::TableRef ref;
  std::shared_ptr<SourceTable> src;
  std::string correlation;  // upper case
  std::string baseName;     // upper case, without folder and extension
  std::vector<const db::Record*> rows;
  std::vector<std::uint64_t> ids;
};

std::string baseNameOf(const std::string& name) {
  std::string s = name;
  std::size_t slash = s.find_last_of("\\/");
  if (slash != std::string::npos) s = s.substr(slash + 1);
  std::size_t dot = s.find_last_of('.');
  if (dot != std::string::npos) s = s.substr(0, dot);
  return upper(s);
}

enum class Mode { Row, Group };

struct OutColumn {
  BPtr expr;
  std::string name;
  int sourceColumn = -1;  // single-table plain column
};

class Binder {
 public:
  Binder(const ast::Select& s, Catalog& cat, const std::vector<ParamValue>& params, const os::Locale& loc)
      : s_(s), params_(params), locale_(loc) {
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
        throw DatabaseError("Field in select list must be in GROUP BY clause." + where(e.text, e.line));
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
            if (std::holds_alternative<std::string>(p.value)) c->type = db::ftString;
            else if (std::holds_alternative<std::int64_t>(p.value)) c->type = db::ftInteger;
            else if (std::holds_alternative<double>(p.value)) c->type = db::ftFloat;
            else if (std::holds_alternative<bool>(p.value)) c->type = db::ftBoolean;
          }
          if (auto* str = std::get_if<std::string>(&p.value)) c->size = static_cast<int>(str->size());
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
        if (typeClass(a->type) != TypeClass::Number && typeClass(a->type) != TypeClass::Null) typeMismatch();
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
        bool match = bt.correlation.empty() ? (q == bt.baseName || q == upper(bt.ref.name)) : q == bt.correlation;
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
    if (foundT < 0) throw DatabaseError("Invalid field name." + where(e.text, e.line), DatabaseError::Kind::FieldNotFound);
    auto c = std::make_unique<ColE>();
    c->t = foundT;
    c->c = foundC;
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
      n->op = op;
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
      if ((ka != TypeClass::Text && ka != TypeClass::Null) || (kb != TypeClass::Text && kb != TypeClass::Null)) typeMismatch();
      n->op = '|';
      n->type = db::ftString;
      n->size = std::min(a->size + b->size, 255);
    } else {
      n->op = op[0];
      if (isNum(ka) && isNum(kb)) {
        n->type = (isWhole(a->type) && isWhole(b->type) && op != "/") ? db::ftInteger : db::ftFloat;
        if (a->type == db::ftCurrency || b->type == db::ftCurrency) n->type = db::ftCurrency;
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
    if (e.kind == ast::ExprKind::Literal || e.kind == ast::ExprKind::Param || e.kind == ast::ExprKind::Aggregate)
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
    agg.op = e.op;
    agg.distinct = e.distinct;
    if (!e.args.empty()) {
      agg.arg = bind(*e.args[0], Mode::Row);
      TypeClass k = typeClass(agg.arg->type);
      if ((agg.op == "SUM" || agg.op == "AVG") && k != TypeClass::Number && k != TypeClass::Null) typeMismatch();
      if ((agg.op == "MIN" || agg.op == "MAX") && k == TypeClass::Bytes) typeMismatch();
    }
    db::DataType at = agg.arg ? agg.arg->type : db::ftUnknown;
    if (at == db::ftAutoInc) at = db::ftInteger;
    if (agg.op == "COUNT") agg.type = db::ftInteger;
    else if (agg.op == "AVG") agg.type = db::ftFloat;
    else if (agg.op == "SUM") agg.type = isWhole(at) ? db::ftInteger : (at == db::ftCurrency ? db::ftCurrency : db::ftFloat);
    else agg.type = at;
    auto g = std::make_unique<GroupE>();
    g->i = static_cast<int>(groupKeys.size() + aggs.size());
    g->type = agg.type;
    g->size = agg.arg ? agg.arg->size : 0;
    aggs.push_back(std::move(agg));
    containsGroupRef_ = true;
    return g;
  }

  const ast::Select& s_;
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

// ---- execution ----

struct Conjunct {
  BPtr e;
  bool done = false;
};

ResultSet run(const ast::Select& s, Catalog& cat, const std::vector<ParamValue>& params,
              const os::Locale& locale, bool wantLive) {
  Binder b(s, cat, params, locale);
  const std::size_t T = b.tables.size();

  bool aggregate = !s.groupBy.empty() || hasAggregate(s.having.get());
  for (const ast::SelectItem& it : s.items) aggregate = aggregate || hasAggregate(it.expr.get());
  for (const ast::OrderItem& o : s.orderBy) aggregate = aggregate || hasAggregate(o.expr.get());

  // WHERE, split into conjuncts.
  std::vector<Conjunct> conj;
  if (s.where) {
    if (hasAggregate(s.where.get())) throw DatabaseError("Invalid use of keyword." + where("WHERE", s.where->line));
    BPtr w = b.bind(*s.where, Mode::Row);
    b.requireBoolean(*w);
    std::vector<BPtr> parts;
    splitAnd(std::move(w), parts);
    for (BPtr& p : parts) conj.push_back({std::move(p), false});
  }

  // GROUP BY keys (before the select list, which refers to them).
  for (const ast::ExprPtr& g : s.groupBy) {
    if (hasAggregate(g.get())) throw DatabaseError("Invalid use of keyword." + where("GROUP BY", g->line));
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
          if (bt.correlation.empty() ? (q != bt.baseName && q != upper(bt.ref.name)) : q != bt.correlation) continue;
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
      if (!any) throw DatabaseError("Invalid field name." + where(it.qualifier + ".*", 1), DatabaseError::Kind::FieldNotFound);
      continue;
    }
    OutColumn oc;
    oc.expr = b.bind(*it.expr, outMode);
    oc.name = it.alias.empty() ? Binder::nameOf(*it.expr) : it.alias;
    if (T == 1 && !aggregate)
      if (auto* ce = dynamic_cast<ColE*>(oc.expr.get())) oc.sourceColumn = ce->c;
    out.push_back(std::move(oc));
  }

  BPtr having;
  if (s.having) {
    having = b.bind(*s.having, Mode::Group);
    b.requireBoolean(*having);
  }

  // ORDER BY: a select alias, a position, or an expression.
  struct OrderKey {
    int outIndex = -1;
    BPtr expr;
    bool desc = false;
  };
  std::vector<OrderKey> order;
  for (const ast::OrderItem& o : s.orderBy) {
    OrderKey k;
    k.desc = o.descending;
    const ast::Expr& e = *o.expr;
    if (e.kind == ast::ExprKind::Literal && std::holds_alternative<std::int64_t>(e.value)) {
      std::int64_t pos = std::get<std::int64_t>(e.value);
      if (pos < 1 || pos > static_cast<std::int64_t>(out.size())) throw DatabaseError("Invalid field name." + where(e.text, e.line));
      k.outIndex = static_cast<int>(pos - 1);
    } else {
      if (e.kind == ast::ExprKind::Column && e.qualifier.empty()) {
        for (std::size_t i = 0; i < s.items.size() && i < out.size(); ++i)
          if (!s.items[i].alias.empty() && sameName(s.items[i].alias, e.name)) k.outIndex = static_cast<int>(i);
      }
      if (k.outIndex < 0) k.expr = b.bind(e, outMode);
    }
    order.push_back(std::move(k));
  }

  // Scan each table with the conditions that read it alone.
  for (std::size_t t = 0; t < T; ++t) {
    std::vector<BExpr*> local;
    for (Conjunct& c : conj) {
      std::uint64_t m = c.e->tables;
      if (m == (1ULL << t) || (m == 0 && t == 0)) {
        local.push_back(c.e.get());
        c.done = true;
      }
    }
    BoundTable& bt = b.tables[t];
    std::vector<const db::Record*> ctxRows(T, nullptr);
    Ctx ctx{ctxRows.data(), nullptr};
    bt.src->scan([&](std::uint64_t id, const db::Record& r) {
      ctxRows[t] = &r;
      for (BExpr* p : local)
        if (p->truth(ctx) != 1) return;
      bt.rows.push_back(&r);
      bt.ids.push_back(id);
    });
  }

  // Join: the first table drives; every other table joins by hash on its equality conditions.
  std::vector<std::uint32_t> tuples;  // stride T, row index per table
  std::uint64_t joined = 0;
  std::vector<const db::Record*> ctxRows(T, nullptr);
  Ctx ctx{ctxRows.data(), nullptr};
  auto setCtx = [&](const std::uint32_t* tup) {
    for (std::size_t t = 0; t < T; ++t)
      if (joined & (1ULL << t)) ctxRows[t] = b.tables[t].rows[tup[t]];
  };
  auto applyResidual = [&]() {
    std::vector<BExpr*> ready;
    for (Conjunct& c : conj)
      if (!c.done && (c.e->tables & ~joined) == 0) {
        ready.push_back(c.e.get());
        c.done = true;
      }
    if (ready.empty()) return;
    std::size_t w = 0;
    for (std::size_t r = 0; r < tuples.size(); r += T) {
      setCtx(&tuples[r]);
      bool keep = true;
      for (BExpr* p : ready) keep = keep && p->truth(ctx) == 1;
      if (keep) {
        if (w != r) std::copy_n(&tuples[r], T, &tuples[w]);
        w += T;
      }
    }
    tuples.resize(w);
  };
  if (T > 0) {
    joined = 1;
    tuples.assign(b.tables[0].rows.size() * T, 0);
    for (std::size_t r = 0; r < b.tables[0].rows.size(); ++r) tuples[r * T] = static_cast<std::uint32_t>(r);
    applyResidual();
  }
  while (joined != (T >= 64 ? ~0ULL : (1ULL << T) - 1)) {
    // Pick the first table linked by an equality to what is joined; else the first left.
    int next = -1;
    std::vector<std::pair<BExpr*, BExpr*>> keys;  // (probe side, build side)
    std::vector<Conjunct*> used;
    for (std::size_t t = 0; t < T && next < 0; ++t) {
      if (joined & (1ULL << t)) continue;
      std::uint64_t bit = 1ULL << t;
      for (Conjunct& c : conj) {
        auto* cmp = dynamic_cast<CmpE*>(c.e.get());
        if (c.done || !cmp || cmp->op != "=") continue;
        BExpr* l = cmp->a.get();
        BExpr* r = cmp->b.get();
        if (l->tables == bit && r->tables && (r->tables & ~joined) == 0) std::swap(l, r);
        if (r->tables == bit && l->tables && (l->tables & ~joined) == 0) {
          keys.emplace_back(l, r);
          used.push_back(&c);
          next = static_cast<int>(t);
        }
      }
    }
    if (next < 0) {
      for (std::size_t t = 0; t < T; ++t)
        if (!(joined & (1ULL << t))) { next = static_cast<int>(t); break; }
    }
    const BoundTable& bt = b.tables[next];
    std::vector<std::uint32_t> joinedTuples;
    const std::size_t n = bt.rows.size();
    if (keys.empty()) {
      for (std::size_t r = 0; r < tuples.size(); r += T)
        for (std::size_t i = 0; i < n; ++i) {
          std::size_t at = joinedTuples.size();
          joinedTuples.insert(joinedTuples.end(), &tuples[r], &tuples[r] + T);
          joinedTuples[at + next] = static_cast<std::uint32_t>(i);
        }
    } else {
      const std::size_t w = keys.size();
      KeyIndex index(w);
      std::vector<std::int32_t> head, tail;
      std::vector<std::int32_t> chain(n, -1);
      std::vector<Value> tmp(w);
      std::vector<const Value*> kv(w);
      for (std::size_t i = 0; i < n; ++i) {
        ctxRows[next] = bt.rows[i];
        bool null = false;
        for (std::size_t k = 0; k < w; ++k) {
          kv[k] = &keys[k].second->get(ctx, tmp[k]);
          null = null || db::isNull(*kv[k]);
        }
        if (null) continue;  // a null never equals anything
        std::int32_t id = index.find(kv.data(), KeyIndex::hashKey(kv.data(), w), true);
        if (static_cast<std::size_t>(id) == head.size()) {
          head.push_back(static_cast<std::int32_t>(i));
          tail.push_back(static_cast<std::int32_t>(i));
        } else {
          chain[tail[id]] = static_cast<std::int32_t>(i);
          tail[id] = static_cast<std::int32_t>(i);
        }
      }
      for (std::size_t r = 0; r < tuples.size(); r += T) {
        setCtx(&tuples[r]);
        bool null = false;
        for (std::size_t k = 0; k < w; ++k) {
          kv[k] = &keys[k].first->get(ctx, tmp[k]);
          null = null || db::isNull(*kv[k]);
        }
        if (null) continue;
        std::int32_t id = index.find(kv.data(), KeyIndex::hashKey(kv.data(), w), false);
        if (id < 0) continue;
        for (std::int32_t i = head[id]; i >= 0; i = chain[i]) {
          std::size_t at = joinedTuples.size();
          joinedTuples.insert(joinedTuples.end(), &tuples[r], &tuples[r] + T);
          joinedTuples[at + next] = static_cast<std::uint32_t>(i);
        }
      }
      // Hash equality treats 2 and 2.0 alike, as the comparison does.
      for (Conjunct* c : used) c->done = true;
    }
    tuples.swap(joinedTuples);
    joined |= 1ULL << next;
    applyResidual();
  }

  ResultSet rs;
  for (const OutColumn& oc : out) {
    Column c;
    c.name = oc.name;
    c.type = oc.expr->type == db::ftAutoInc ? db::ftInteger : oc.expr->type;
    if (c.type == db::ftUnknown) c.type = db::ftString;
    c.size = c.type == db::ftString && oc.expr->size == 0 ? 1 : oc.expr->size;
    rs.columns.push_back(std::move(c));
  }
  // A repeated name gets "_1", "_2", ...
  for (std::size_t i = 0; i < rs.columns.size(); ++i) {
    auto taken = [&](const std::string& name, std::size_t upto) {
      for (std::size_t j = 0; j < upto; ++j)
        if (sameName(rs.columns[j].name, name)) return true;
      return false;
    };
    if (!taken(rs.columns[i].name, i)) continue;
    std::string base = rs.columns[i].name;
    for (int k = 1;; ++k) {
      std::string candidate = base + "_" + std::to_string(k);
      if (!taken(candidate, i)) {
        rs.columns[i].name = candidate;
        break;
      }
    }
  }

  std::vector<std::vector<Value>> sortKeys;
  std::vector<std::uint64_t> ids;
  const bool live = wantLive && T == 1 && !aggregate && !s.distinct &&
                    std::all_of(out.begin(), out.end(), [](const OutColumn& o) { return o.sourceColumn >= 0; });
  if (!aggregate) {
    for (std::size_t r = 0; r < tuples.size(); r += T) {
      setCtx(&tuples[r]);
      db::Record row;
      row.reserve(out.size());
      for (const OutColumn& oc : out) row.push_back(oc.expr->eval(ctx));
      if (!order.empty()) {
        std::vector<Value> k;
        for (const OrderKey& o : order) k.push_back(o.outIndex >= 0 ? row[o.outIndex] : o.expr->eval(ctx));
        sortKeys.push_back(std::move(k));
      }
      if (live) ids.push_back(b.tables[0].ids[tuples[r]]);
      rs.rows.push_back(std::move(row));
    }
  } else {
    const std::size_t G = b.groupKeys.size(), A = b.aggs.size();
    KeyIndex groups(G);
    std::vector<AggState> states;
    std::vector<Value> tmp(G);
    std::vector<const Value*> kv(G);
    if (G == 0) states.resize(A);  // one group, even over no rows
    for (std::size_t r = 0; r < tuples.size(); r += T) {
      setCtx(&tuples[r]);
      std::size_t g = 0;
      if (G > 0) {
        for (std::size_t k = 0; k < G; ++k) kv[k] = &b.groupKeys[k]->get(ctx, tmp[k]);
        std::int32_t id = groups.find(kv.data(), KeyIndex::hashKey(kv.data(), G), true);
        g = static_cast<std::size_t>(id);
        if (states.size() < (g + 1) * A) states.resize((g + 1) * A);
      }
      for (std::size_t a = 0; a < A; ++a) accumulate(b.aggs[a], states[g * A + a], ctx);
    }
    const std::size_t nGroups = G == 0 ? 1 : groups.size();
    std::vector<std::size_t> groupOrder(nGroups);
    std::iota(groupOrder.begin(), groupOrder.end(), 0);
    if (G > 0 && order.empty()) {
      // The old engine returns groups in the order of the GROUP BY fields.
      std::stable_sort(groupOrder.begin(), groupOrder.end(), [&](std::size_t x, std::size_t y) {
        const Value* kx = groups.key(static_cast<std::int32_t>(x));
        const Value* ky = groups.key(static_cast<std::int32_t>(y));
        for (std::size_t k = 0; k < G; ++k)
          if (int c = orderValues(kx[k], ky[k])) return c < 0;
        return false;
      });
    }
    std::vector<Value> gv(G + A);
    Ctx gctx{nullptr, gv.data()};
    for (std::size_t g : groupOrder) {
      for (std::size_t k = 0; k < G; ++k) gv[k] = groups.key(static_cast<std::int32_t>(g))[k];
      for (std::size_t a = 0; a < A; ++a)
        gv[G + a] = states.size() > g * A + a ? finish(b.aggs[a], states[g * A + a]) : Value();
      if (having && having->truth(gctx) != 1) continue;
      db::Record row;
      for (const OutColumn& oc : out) row.push_back(oc.expr->eval(gctx));
      if (!order.empty()) {
        std::vector<Value> k;
        for (const OrderKey& o : order) k.push_back(o.outIndex >= 0 ? row[o.outIndex] : o.expr->eval(gctx));
        sortKeys.push_back(std::move(k));
      }
      rs.rows.push_back(std::move(row));
    }
  }

  if (!order.empty()) {
    std::vector<std::size_t> idx(rs.rows.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t x, std::size_t y) {
      for (std::size_t k = 0; k < order.size(); ++k) {
        int c = orderValues(sortKeys[x][k], sortKeys[y][k]);
        if (c) return order[k].desc ? c > 0 : c < 0;
      }
      return false;
    });
    std::vector<db::Record> sorted;
    std::vector<std::uint64_t> sortedIds;
    sorted.reserve(idx.size());
    for (std::size_t i : idx) {
      sorted.push_back(std::move(rs.rows[i]));
      if (live) sortedIds.push_back(ids[i]);
    }
    rs.rows.swap(sorted);
    if (live) ids.swap(sortedIds);
  }

  if (s.distinct) {
    KeyIndex seen(out.size());
    std::vector<db::Record> kept;
    std::vector<const Value*> kv(out.size());
    for (db::Record& row : rs.rows) {
      for (std::size_t k = 0; k < row.size(); ++k) kv[k] = &row[k];
      std::size_t before = seen.size();
      seen.find(kv.data(), KeyIndex::hashKey(kv.data(), row.size()), true);
      if (seen.size() > before) kept.push_back(std::move(row));
    }
    rs.rows.swap(kept);
  }

  if (live) {
    std::vector<int> srcCols;
    for (const OutColumn& oc : out) srcCols.push_back(oc.sourceColumn);
    std::vector<int> sortedCols = srcCols;
    std::sort(sortedCols.begin(), sortedCols.end());
    // A column selected twice could not be written back unambiguously.
    if (std::adjacent_find(sortedCols.begin(), sortedCols.end()) == sortedCols.end()) {
      rs.live = true;
      rs.source = b.tables[0].src;
      rs.rowIds = std::move(ids);
      rs.sourceColumns = std::move(srcCols);
    }
  }
  if (!rs.live) {
    // The result owns its values; keep the sources alive no longer than needed.
    rs.source.reset();
  }
  return rs;
}

}  // namespace

Statement::Statement(std::string_view text) : st_(std::make_unique<ast::Statement>(parse(text))) {}
Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

bool Statement::isSelect() const { return st_->kind == ast::Statement::SelectKind; }
bool Statement::isCreateTable() const { return st_->kind == ast::Statement::CreateTableKind; }

ResultSet Statement::select(Catalog& catalog, const std::vector<ParamValue>& params,
                            const os::Locale& locale, bool wantLive) const {
  if (!isSelect()) throw DatabaseError("Invalid use of keyword." + where("CREATE", 1));
  return run(st_->select, catalog, params, locale, wantLive);
}

CreateTableDef Statement::createTable() const {
  if (!isCreateTable()) throw DatabaseError("Invalid use of keyword." + where("SELECT", 1));
  const ast::CreateTable& c = st_->create;
  CreateTableDef def;
  def.table = c.table;
  for (const ast::ColumnDef& col : c.columns) {
    for (const Column& prev : def.columns)
      if (sameName(prev.name, col.name)) throw DatabaseError("Duplicate field name." + where(col.name, 1));
    def.columns.push_back({col.name, col.type, col.size});
  }
  // Paradox keys are the leading fields, in order.
  for (std::size_t k = 0; k < c.primaryKey.size(); ++k) {
    bool known = std::any_of(def.columns.begin(), def.columns.end(),
                             [&](const Column& x) { return sameName(x.name, c.primaryKey[k]); });
    if (!known) throw DatabaseError("Invalid field name." + where(c.primaryKey[k], 1), DatabaseError::Kind::FieldNotFound);
    if (k >= def.columns.size() || !sameName(def.columns[k].name, c.primaryKey[k]))
      throw DatabaseError("Capability not supported." + where(c.primaryKey[k], 1));
  }
  def.keyFieldCount = static_cast<int>(c.primaryKey.size());
  return def;
}

}  // namespace sql
