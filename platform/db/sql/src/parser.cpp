#include "parser.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "ascii.h"
#include "db/error.h"

namespace sql {
namespace {

using db::DatabaseError;

enum class Tok { Ident, Number, String, DString, Param, Op, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;
    int line = 1;
};

using ascii::isDigit;
using ascii::upper;

bool identStart(unsigned char c) { return ascii::isAlpha(c) || c == '_' || c >= 0x80; }
bool identChar(unsigned char c) { return identStart(c) || isDigit(c) || c == '$'; }

bool isKeyword(const std::string& u) {
    static const char* const kWords[] = {
        "SELECT", "FROM",    "WHERE", "GROUP",    "BY",  "HAVING",    "ORDER",     "ASC", "DESC",
        "AS",     "AND",     "OR",    "NOT",      "IS",  "NULL",      "LIKE",      "IN",  "CREATE",
        "TABLE",  "PRIMARY", "KEY",   "DISTINCT", "ALL", "ASCENDING", "DESCENDING"};
    for (const char* w : kWords)
        if (u == w) return true;
    return false;
}

std::string lineText(int line) { return "\nLine Number: " + std::to_string(line); }

[[noreturn]] void unexpectedEnd(int line) {
    throw DatabaseError("Unexpected end of command." + lineText(line),
                        DatabaseError::Kind::General);
}

std::vector<Token> lex(std::string_view s) {
    std::vector<Token> out;
    int line = 1;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (ascii::isSpace(c) || c == 0) {
            ++i;
            continue;
        }
        Token t;
        t.line = line;
        if (identStart(c)) {
            std::size_t b = i;
            while (i < n && identChar(static_cast<unsigned char>(s[i]))) ++i;
            t.kind = Tok::Ident;
            t.text = std::string(s.substr(b, i - b));
        } else if (isDigit(c) ||
                   (c == '.' && i + 1 < n && isDigit(static_cast<unsigned char>(s[i + 1])))) {
            std::size_t b = i;
            while (i < n && isDigit(static_cast<unsigned char>(s[i]))) ++i;
            if (i < n && s[i] == '.') {
                ++i;
                while (i < n && isDigit(static_cast<unsigned char>(s[i]))) ++i;
            }
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                std::size_t e = i + 1;
                if (e < n && (s[e] == '+' || s[e] == '-')) ++e;
                if (e < n && isDigit(static_cast<unsigned char>(s[e]))) {
                    i = e;
                    while (i < n && isDigit(static_cast<unsigned char>(s[i]))) ++i;
                }
            }
            t.kind = Tok::Number;
            t.text = std::string(s.substr(b, i - b));
        } else if (c == '\'' || c == '"') {
            char q = static_cast<char>(c);
            ++i;
            std::string v;
            for (;;) {
                if (i >= n) unexpectedEnd(line);
                if (s[i] == q) {
                    if (i + 1 < n && s[i + 1] == q) {
                        v += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (s[i] == '\n') ++line;
                v += s[i++];
            }
            t.kind = q == '\'' ? Tok::String : Tok::DString;
            t.text = std::move(v);
        } else if (c == ':' && i + 1 < n && identStart(static_cast<unsigned char>(s[i + 1]))) {
            std::size_t b = ++i;
            while (i < n && identChar(static_cast<unsigned char>(s[i]))) ++i;
            t.kind = Tok::Param;
            t.text = std::string(s.substr(b, i - b));
        } else {
            static const char* const kOps[] = {"<>", "<=", ">=", "!=", "||", "=", "<", ">", "(",
                                               ")",  ",",  ".",  "*",  "+",  "-", "/", ";"};
            t.kind = Tok::Op;
            for (const char* op : kOps) {
                std::size_t len = std::char_traits<char>::length(op);
                if (s.substr(i, len) == op) {
                    t.text = op;
                    break;
                }
            }
            if (t.text.empty()) {
                throw DatabaseError("Invalid token.\nToken: " +
                                    std::string(1, static_cast<char>(c)) + lineText(line));
            }
            i += t.text.size();
        }
        out.push_back(std::move(t));
    }
    Token end;
    end.line = line;
    out.push_back(end);
    return out;
}

// Nesting beyond this is refused rather than recursed into.
constexpr int kMaxDepth = 200;

class Parser {
public:
    explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}

    ast::Statement statement() {
        ast::Statement st;
        if (isWord("SELECT")) {
            st.kind = ast::Statement::SelectKind;
            st.select = select();
        } else if (isWord("CREATE")) {
            st.kind = ast::Statement::CreateTableKind;
            st.create = createTable();
        } else {
            fail();
        }
        if (isOp(";")) ++p_;
        if (cur().kind != Tok::End) fail();
        return st;
    }

private:
    const Token& cur() const { return t_[p_]; }
    const Token& peek(int k = 1) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    bool isOp(const char* op) const { return cur().kind == Tok::Op && cur().text == op; }
    bool isWord(const char* w) const { return cur().kind == Tok::Ident && upper(cur().text) == w; }
    bool acceptWord(const char* w) {
        if (!isWord(w)) return false;
        ++p_;
        return true;
    }
    void expectWord(const char* w) {
        if (!acceptWord(w)) fail();
    }
    void expectOp(const char* op) {
        if (!isOp(op)) fail();
        ++p_;
    }
    [[noreturn]] void fail() const {
        const Token& t = cur();
        if (t.kind == Tok::End) unexpectedEnd(t.line);
        std::string shown = t.kind == Tok::Param ? ":" + t.text : t.text;
        if (t.kind == Tok::Ident && isKeyword(upper(t.text)))
            throw DatabaseError("Invalid use of keyword.\nToken: " + shown + lineText(t.line));
        throw DatabaseError("Invalid token.\nToken: " + shown + lineText(t.line));
    }
    std::string identifier() {
        if (cur().kind != Tok::Ident || isKeyword(upper(cur().text))) fail();
        return t_[p_++].text;
    }

    struct DepthGuard {
        explicit DepthGuard(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxDepth)
                throw DatabaseError("Capability not supported." + lineText(p_.cur().line));
        }
        ~DepthGuard() { --p_.depth_; }
        Parser& p_;
    };

    ast::Select select() {
        ast::Select s;
        expectWord("SELECT");
        if (acceptWord("DISTINCT"))
            s.distinct = true;
        else
            acceptWord("ALL");
        do {
            s.items.push_back(selectItem());
        } while (isOp(",") && (++p_, true));
        expectWord("FROM");
        do {
            s.from.push_back(tableRef());
        } while (isOp(",") && (++p_, true));
        if (acceptWord("WHERE")) s.where = expr();
        if (acceptWord("GROUP")) {
            expectWord("BY");
            do {
                s.groupBy.push_back(expr());
            } while (isOp(",") && (++p_, true));
        }
        if (acceptWord("HAVING")) s.having = expr();
        if (acceptWord("ORDER")) {
            expectWord("BY");
            do {
                ast::OrderItem o;
                o.expr = expr();
                if (acceptWord("DESC") || acceptWord("DESCENDING"))
                    o.descending = true;
                else if (!acceptWord("ASC"))
                    acceptWord("ASCENDING");
                s.orderBy.push_back(std::move(o));
            } while (isOp(",") && (++p_, true));
        }
        return s;
    }

    ast::SelectItem selectItem() {
        ast::SelectItem it;
        if (isOp("*")) {
            ++p_;
            it.star = true;
            return it;
        }
        if (cur().kind == Tok::Ident && peek().kind == Tok::Op && peek().text == "." &&
            peek(2).kind == Tok::Op && peek(2).text == "*") {
            it.star = true;
            it.qualifier = identifier();
            p_ += 2;
            return it;
        }
        it.expr = expr();
        if (acceptWord("AS")) {
            it.alias = cur().kind == Tok::DString ? t_[p_++].text : identifier();
        } else if (cur().kind == Tok::Ident && !isKeyword(upper(cur().text))) {
            it.alias = identifier();
        }
        return it;
    }

    ast::TableRef tableRef() {
        ast::TableRef r;
        r.line = cur().line;
        if (cur().kind == Tok::String || cur().kind == Tok::DString) {
            r.name = t_[p_++].text;
        } else {
            r.name = identifier();
            // An unquoted "name.ext".
            if (isOp(".") && peek().kind == Tok::Ident) {
                ++p_;
                r.name += "." + t_[p_++].text;
            }
        }
        if (r.name.empty()) fail();
        if (acceptWord("AS"))
            r.correlation = identifier();
        else if (cur().kind == Tok::Ident && !isKeyword(upper(cur().text)))
            r.correlation = identifier();
        return r;
    }

    ast::CreateTable createTable() {
        ast::CreateTable c;
        expectWord("CREATE");
        expectWord("TABLE");
        if (cur().kind == Tok::String || cur().kind == Tok::DString)
            c.table = t_[p_++].text;
        else
            c.table = identifier();
        if (c.table.empty()) fail();
        expectOp("(");
        for (;;) {
            if (isWord("PRIMARY")) {
                ++p_;
                expectWord("KEY");
                expectOp("(");
                do {
                    c.primaryKey.push_back(columnName());
                } while (isOp(",") && (++p_, true));
                expectOp(")");
            } else {
                ast::ColumnDef d;
                d.name = columnName();
                typeName(d);
                c.columns.push_back(std::move(d));
            }
            if (isOp(",")) {
                ++p_;
                continue;
            }
            expectOp(")");
            break;
        }
        return c;
    }

    std::string columnName() {
        if (cur().kind == Tok::DString) return t_[p_++].text;
        return identifier();
    }

    int sizeNumber() {
        if (cur().kind != Tok::Number) fail();
        const std::string& s = cur().text;
        if (s.find_first_not_of("0123456789") != std::string::npos || s.size() > 6) fail();
        ++p_;
        return std::atoi(s.c_str());
    }

    void typeName(ast::ColumnDef& d) {
        if (cur().kind != Tok::Ident) fail();
        std::string u = upper(cur().text);
        ++p_;
        struct Plain {
            const char* name;
            db::DataType type;
        };
        static const Plain kPlain[] = {{"AUTOINC", db::ftAutoInc},    {"SMALLINT", db::ftSmallint},
                                       {"INTEGER", db::ftInteger},    {"INT", db::ftInteger},
                                       {"FLOAT", db::ftFloat},        {"MONEY", db::ftCurrency},
                                       {"DATE", db::ftDate},          {"TIME", db::ftTime},
                                       {"TIMESTAMP", db::ftDateTime}, {"BOOLEAN", db::ftBoolean}};
        for (const Plain& p : kPlain) {
            if (u == p.name) {
                d.type = p.type;
                return;
            }
        }
        if (u == "VARCHAR" || u == "CHAR" || u == "CHARACTER") {
            d.type = db::ftString;
            expectOp("(");
            d.size = sizeNumber();
            expectOp(")");
            if (d.size < 1 || d.size > 255)
                throw DatabaseError("Invalid field size." + lineText(cur().line));
            return;
        }
        if (u == "BLOB" || u == "MEMO") {
            d.type = u == "MEMO" ? db::ftMemo : db::ftBlob;
            if (isOp("(")) {
                ++p_;
                d.size = sizeNumber();
                if (isOp(",")) {
                    ++p_;
                    int subtype = sizeNumber();
                    if (subtype == 1) d.type = db::ftMemo;
                }
                expectOp(")");
                if (d.size > 240) throw DatabaseError("Invalid field size." + lineText(cur().line));
            }
            return;
        }
        --p_;
        fail();
    }

    // expr := or
    ast::ExprPtr expr() {
        DepthGuard g(*this);
        return orExpr();
    }

    // Left-deep chains ("a+a+a...") grow without recursion in the parser; their height is bounded
    // here so that later walks of the tree stay shallow.
    void setDepth(ast::Expr& e) const {
        int d = 0;
        for (const ast::ExprPtr& a : e.args) d = std::max(d, a->depth);
        e.depth = d + 1;
        if (e.depth > kMaxDepth)
            throw DatabaseError("Capability not supported." + lineText(e.line));
    }

    ast::ExprPtr makeBinary(std::string op, ast::ExprPtr a, ast::ExprPtr b, int line) {
        auto e = std::make_unique<ast::Expr>();
        e->kind = ast::ExprKind::Binary;
        e->op = std::move(op);
        e->line = line;
        e->text = a->text + " " + e->op + " " + b->text;
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        setDepth(*e);
        return e;
    }

    ast::ExprPtr orExpr() {
        auto e = andExpr();
        while (isWord("OR")) {
            int line = cur().line;
            ++p_;
            e = makeBinary("OR", std::move(e), andExpr(), line);
        }
        return e;
    }

    ast::ExprPtr andExpr() {
        auto e = notExpr();
        while (isWord("AND")) {
            int line = cur().line;
            ++p_;
            e = makeBinary("AND", std::move(e), notExpr(), line);
        }
        return e;
    }

    ast::ExprPtr notExpr() {
        DepthGuard g(*this);
        if (isWord("NOT")) {
            int line = cur().line;
            ++p_;
            auto e = std::make_unique<ast::Expr>();
            e->kind = ast::ExprKind::Unary;
            e->op = "NOT";
            e->line = line;
            e->args.push_back(notExpr());
            e->text = "NOT " + e->args[0]->text;
            setDepth(*e);
            return e;
        }
        return comparison();
    }

    ast::ExprPtr comparison() {
        auto e = additive();
        for (;;) {
            int line = cur().line;
            if (cur().kind == Tok::Op && (isOp("=") || isOp("<>") || isOp("!=") || isOp("<") ||
                                          isOp("<=") || isOp(">") || isOp(">="))) {
                std::string op = cur().text == "!=" ? "<>" : cur().text;
                ++p_;
                e = makeBinary(op, std::move(e), additive(), line);
                continue;
            }
            if (isWord("IS")) {
                ++p_;
                auto r = std::make_unique<ast::Expr>();
                r->kind = ast::ExprKind::IsNull;
                r->line = line;
                r->negated = acceptWord("NOT");
                expectWord("NULL");
                r->text = e->text + (r->negated ? " IS NOT NULL" : " IS NULL");
                r->args.push_back(std::move(e));
                setDepth(*r);
                e = std::move(r);
                continue;
            }
            bool negated = false;
            if (isWord("NOT") && peek().kind == Tok::Ident &&
                (upper(peek().text) == "LIKE" || upper(peek().text) == "IN")) {
                negated = true;
                ++p_;
            }
            if (isWord("LIKE")) {
                ++p_;
                auto r = std::make_unique<ast::Expr>();
                r->kind = ast::ExprKind::Like;
                r->line = line;
                r->negated = negated;
                r->args.push_back(std::move(e));
                r->args.push_back(additive());
                r->text = r->args[0]->text + " LIKE " + r->args[1]->text;
                setDepth(*r);
                e = std::move(r);
                continue;
            }
            if (isWord("IN")) {
                ++p_;
                auto r = std::make_unique<ast::Expr>();
                r->kind = ast::ExprKind::In;
                r->line = line;
                r->negated = negated;
                r->args.push_back(std::move(e));
                expectOp("(");
                do {
                    r->args.push_back(expr());
                } while (isOp(",") && (++p_, true));
                expectOp(")");
                r->text = r->args[0]->text + " IN (...)";
                setDepth(*r);
                e = std::move(r);
                continue;
            }
            if (negated) fail();
            return e;
        }
    }

    ast::ExprPtr additive() {
        auto e = multiplicative();
        while (isOp("+") || isOp("-") || isOp("||")) {
            std::string op = cur().text;
            int line = cur().line;
            ++p_;
            e = makeBinary(op, std::move(e), multiplicative(), line);
        }
        return e;
    }

    ast::ExprPtr multiplicative() {
        auto e = unary();
        while (isOp("*") || isOp("/")) {
            std::string op = cur().text;
            int line = cur().line;
            ++p_;
            e = makeBinary(op, std::move(e), unary(), line);
        }
        return e;
    }

    ast::ExprPtr unary() {
        DepthGuard g(*this);
        if (isOp("-") || isOp("+")) {
            std::string op = cur().text;
            int line = cur().line;
            ++p_;
            auto inner = unary();
            if (op == "+") return inner;
            // -9223372036854775808 is the smallest integer, not the negated float 2^63.
            if (inner->kind == ast::ExprKind::Literal && !inner->literalIsText &&
                inner->text == "9223372036854775808") {
                inner->value = std::numeric_limits<std::int64_t>::min();
                inner->text = "-" + inner->text;
                inner->line = line;
                return inner;
            }
            auto e = std::make_unique<ast::Expr>();
            e->kind = ast::ExprKind::Unary;
            e->op = "-";
            e->line = line;
            e->text = "-" + inner->text;
            e->args.push_back(std::move(inner));
            setDepth(*e);
            return e;
        }
        return primary();
    }

    ast::ExprPtr primary() {
        const Token& t = cur();
        auto e = std::make_unique<ast::Expr>();
        e->line = t.line;
        switch (t.kind) {
            case Tok::Number: {
                e->kind = ast::ExprKind::Literal;
                e->text = t.text;
                // A whole number is an integer while it fits 64 bits (exact up to 2^63-1);
                // only a larger one becomes a float.
                bool whole = t.text.find_first_of(".eE") == std::string::npos;
                std::int64_t i = 0;
                if (whole && std::from_chars(t.text.data(), t.text.data() + t.text.size(), i).ec ==
                                 std::errc())
                    e->value = i;
                else {
                    double d = 0;
                    std::from_chars(t.text.data(), t.text.data() + t.text.size(),
                                    d);  // '.' whatever the locale
                    e->value = d;
                }
                ++p_;
                return e;
            }
            case Tok::String:
            case Tok::DString:
                e->kind = ast::ExprKind::Literal;
                e->value = t.text;
                e->literalIsText = true;
                e->text = "'" + t.text + "'";
                ++p_;
                return e;
            case Tok::Param:
                e->kind = ast::ExprKind::Param;
                e->name = t.text;
                e->text = ":" + t.text;
                ++p_;
                return e;
            case Tok::Op:
                if (t.text == "(") {
                    ++p_;
                    auto inner = expr();
                    expectOp(")");
                    return inner;
                }
                fail();
            case Tok::Ident: {
                std::string u = upper(t.text);
                if (u == "NULL") {
                    e->kind = ast::ExprKind::Literal;
                    e->text = "NULL";
                    ++p_;
                    return e;
                }
                if ((u == "SUM" || u == "COUNT" || u == "MIN" || u == "MAX" || u == "AVG") &&
                    peek().kind == Tok::Op && peek().text == "(") {
                    p_ += 2;
                    e->kind = ast::ExprKind::Aggregate;
                    e->op = u;
                    if (u == "COUNT" && isOp("*")) {
                        ++p_;
                        e->text = "COUNT(*)";
                    } else {
                        if (acceptWord("DISTINCT"))
                            e->distinct = true;
                        else
                            acceptWord("ALL");
                        e->args.push_back(expr());
                        e->text =
                            u + "(" + (e->distinct ? "DISTINCT " : "") + e->args[0]->text + ")";
                        setDepth(*e);
                    }
                    expectOp(")");
                    return e;
                }
                e->kind = ast::ExprKind::Column;
                e->name = identifier();
                if (isOp(".")) {
                    ++p_;
                    e->qualifier = std::move(e->name);
                    e->name = cur().kind == Tok::DString ? t_[p_++].text : identifier();
                    e->text = e->qualifier + "." + e->name;
                } else {
                    e->text = e->name;
                }
                return e;
            }
            case Tok::End:
                fail();
        }
        fail();
    }

    std::vector<Token> t_;
    std::size_t p_ = 0;
    int depth_ = 0;
};

}  // namespace

ast::Statement parse(std::string_view text) {
    Parser p(lex(text));
    return p.statement();
}

std::vector<std::string> parameterNames(std::string_view text) {
    std::vector<std::string> names;
    std::vector<Token> toks;
    try {
        toks = lex(text);
    } catch (const DatabaseError&) {
        return names;  // the error shows when the statement runs
    }
    for (const Token& t : toks) {
        if (t.kind != Tok::Param) continue;
        bool seen = false;
        for (const std::string& n : names) seen = seen || upper(n) == upper(t.text);
        if (!seen) names.push_back(t.text);
    }
    return names;
}

}  // namespace sql
