#include "filter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "db/error.h"
#include "kinds.h"
#include "os/ascii.h"
#include "os/cp1254.h"
#include "os/locale.h"

namespace db {

struct FilterNode {
    enum Type { And, Or, Not, Cmp } type = Cmp;
    std::unique_ptr<FilterNode> a, b;
    int col = -1;
    DataType fieldType = ftUnknown;
    FilterOp op = FilterOp::Equal;
    Value literal;
};

namespace {

double toDouble(const Value& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    return 0;
}

bool evalCmp(const FilterNode& n, const Record& r) {
    const Value& v = n.col < static_cast<int>(r.size()) ? r[n.col] : Value{};
    const Value& lit = n.literal;
    const bool litEmpty = isNull(lit) || (std::holds_alternative<std::string>(lit) &&
                                          std::get<std::string>(lit).empty());
    if (isNull(v)) {
        // A blank field equals an empty literal only.
        if (n.op == FilterOp::Equal) return litEmpty;
        if (n.op == FilterOp::NotEqual) return !litEmpty;
        return false;
    }
    if (litEmpty && std::holds_alternative<std::string>(lit) == false && isNull(lit))
        return n.op == FilterOp::NotEqual;
    if (n.op == FilterOp::StartsWith) {
        const auto* s = std::get_if<std::string>(&v);
        const auto* p = std::get_if<std::string>(&lit);
        return s && p && s->compare(0, p->size(), *p) == 0;
    }
    const int c = compareValues(v, lit, n.fieldType);
    switch (n.op) {
        case FilterOp::Equal:
            return c == 0;
        case FilterOp::NotEqual:
            return c != 0;
        case FilterOp::Less:
            return c < 0;
        case FilterOp::LessEqual:
            return c <= 0;
        case FilterOp::Greater:
            return c > 0;
        case FilterOp::GreaterEqual:
            return c >= 0;
        default:
            return false;
    }
}

bool eval(const FilterNode& n, const Record& r) {
    switch (n.type) {
        case FilterNode::And:
            return eval(*n.a, r) && eval(*n.b, r);
        case FilterNode::Or:
            return eval(*n.a, r) || eval(*n.b, r);
        case FilterNode::Not:
            return !eval(*n.a, r);
        default:
            return evalCmp(n, r);
    }
}

int findColumn(const std::vector<FieldDef>& stored, const std::string& name) {
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (os::cp1254::equalsNoCase(stored[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Turns a literal into the field's kind. `quoted` texts are read with the locale.
Value convertLiteral(const Value& lit, DataType type, const Dataset& ds) {
    if (isNull(lit)) return lit;
    const auto* s = std::get_if<std::string>(&lit);
    switch (kindOf(type)) {
        case Kind::Text:
        case Kind::Memo:
            if (s) return *s;
            if (auto i = std::get_if<std::int64_t>(&lit)) return std::to_string(*i);
            if (auto d = std::get_if<double>(&lit)) return os::formatFloat(*d);
            return lit;
        case Kind::Whole:
        case Kind::Float: {
            if (!s) return toDouble(lit);
            if (s->empty()) return Value{};
            double d = 0;
            if (os::tryParseFloat(*s, d)) return d;
            os::Locale dot = os::currentLocale();
            dot.decimalSeparator = '.';
            if (os::tryParseFloat(*s, d, dot)) return d;
            throw ds.error("'" + *s + "' is not a valid floating point value",
                           DatabaseError::Kind::Conversion);
        }
        case Kind::Date:
        case Kind::Time: {
            if (!s) return toDouble(lit);
            if (s->empty()) return Value{};
            double d = 0;
            if (!os::tryParseDate(*s, d))
                throw DatabaseError(text::invalidDate(*s), DatabaseError::Kind::Conversion);
            return d;
        }
        case Kind::Boolean:
            if (s) {
                if (os::cp1254::equalsNoCase(*s, "TRUE") || *s == "T") return true;
                if (os::cp1254::equalsNoCase(*s, "FALSE") || *s == "F") return false;
                throw ds.error("'" + *s + "' is not a valid boolean value",
                               DatabaseError::Kind::Conversion);
            }
            return toDouble(lit) != 0;
        default:
            return lit;
    }
}

struct Token {
    enum Kind { End, Ident, String, Number, Op, LParen, RParen } kind = End;
    std::string text;
};

class Parser {
public:
    Parser(const std::string& text, const std::vector<FieldDef>& stored, const Dataset& ds)
        : text_(text), stored_(stored), ds_(ds) {
        advance();
    }

    std::unique_ptr<FilterNode> parse() {
        auto n = parseOr();
        if (tok_.kind != Token::End) fail();
        return n;
    }

private:
    [[noreturn]] void fail() { throw ds_.error("Invalid filter expression: " + text_); }

    void advance() {
        while (pos_ < text_.size() && os::ascii::isSpace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        tok_ = Token{};
        if (pos_ >= text_.size()) return;
        const char c = text_[pos_];
        if (c == '\'') {
            std::string s;
            ++pos_;
            for (;;) {
                if (pos_ >= text_.size()) fail();
                if (text_[pos_] == '\'') {
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                        s += '\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                s += text_[pos_++];
            }
            tok_ = {Token::String, s};
        } else if (c == '[' || c == '"') {
            const char close = c == '[' ? ']' : '"';
            const auto end = text_.find(close, pos_ + 1);
            if (end == std::string::npos) fail();
            tok_ = {Token::Ident, text_.substr(pos_ + 1, end - pos_ - 1)};
            pos_ = end + 1;
        } else if (os::ascii::isDigit(static_cast<unsigned char>(c)) ||
                   (c == '-' && pos_ + 1 < text_.size() &&
                    os::ascii::isDigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
            std::size_t e = pos_ + 1;
            while (e < text_.size() &&
                   (os::ascii::isDigit(static_cast<unsigned char>(text_[e])) || text_[e] == '.'))
                ++e;
            tok_ = {Token::Number, text_.substr(pos_, e - pos_)};
            pos_ = e;
        } else if (std::strchr("=<>!", c)) {
            std::size_t e = pos_ + 1;
            if (e < text_.size() && std::strchr("=>", text_[e])) ++e;
            tok_ = {Token::Op, text_.substr(pos_, e - pos_)};
            pos_ = e;
        } else if (c == '(') {
            tok_ = {Token::LParen, "("};
            ++pos_;
        } else if (c == ')') {
            tok_ = {Token::RParen, ")"};
            ++pos_;
        } else if (os::ascii::isAlpha(static_cast<unsigned char>(c)) || c == '_' ||
                   static_cast<unsigned char>(c) >= 0x80) {
            std::size_t e = pos_;
            while (e < text_.size() &&
                   (os::ascii::isAlnum(static_cast<unsigned char>(text_[e])) || text_[e] == '_' ||
                    static_cast<unsigned char>(text_[e]) >= 0x80))
                ++e;
            tok_ = {Token::Ident, text_.substr(pos_, e - pos_)};
            pos_ = e;
        } else {
            fail();
        }
    }

    bool keyword(const char* k) const {
        return tok_.kind == Token::Ident && os::cp1254::equalsNoCase(tok_.text, k);
    }

    std::unique_ptr<FilterNode> join(FilterNode::Type t, std::unique_ptr<FilterNode> a,
                                     std::unique_ptr<FilterNode> b) {
        auto n = std::make_unique<FilterNode>();
        n->type = t;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }

    std::unique_ptr<FilterNode> parseOr() {
        auto n = parseAnd();
        while (keyword("OR")) {
            advance();
            n = join(FilterNode::Or, std::move(n), parseAnd());
        }
        return n;
    }
    std::unique_ptr<FilterNode> parseAnd() {
        auto n = parseNot();
        while (keyword("AND")) {
            advance();
            n = join(FilterNode::And, std::move(n), parseNot());
        }
        return n;
    }
    std::unique_ptr<FilterNode> parseNot() {
        if (keyword("NOT")) {
            advance();
            return join(FilterNode::Not, parseNot(), nullptr);
        }
        if (tok_.kind == Token::LParen) {
            advance();
            auto n = parseOr();
            if (tok_.kind != Token::RParen) fail();
            advance();
            return n;
        }
        return parseCompare();
    }
    std::unique_ptr<FilterNode> parseCompare() {
        if (tok_.kind != Token::Ident) fail();
        const std::string name = tok_.text;
        const int col = findColumn(stored_, name);
        if (col < 0) throw ds_.error(text::fieldNotFound(name), DatabaseError::Kind::FieldNotFound);
        advance();
        if (tok_.kind != Token::Op) fail();
        const std::string op = tok_.text;
        advance();
        auto n = std::make_unique<FilterNode>();
        n->col = col;
        n->fieldType = stored_[col].type;
        if (op == "=")
            n->op = FilterOp::Equal;
        else if (op == "<>" || op == "!=")
            n->op = FilterOp::NotEqual;
        else if (op == "<")
            n->op = FilterOp::Less;
        else if (op == "<=")
            n->op = FilterOp::LessEqual;
        else if (op == ">")
            n->op = FilterOp::Greater;
        else if (op == ">=")
            n->op = FilterOp::GreaterEqual;
        else
            fail();
        Value lit;
        if (tok_.kind == Token::String) {
            std::string s = tok_.text;
            const Kind k = kindOf(n->fieldType);
            if ((k == Kind::Text || k == Kind::Memo) && !s.empty() && s.back() == '*' &&
                (n->op == FilterOp::Equal || n->op == FilterOp::NotEqual)) {
                s.pop_back();
                const bool negate = n->op == FilterOp::NotEqual;
                n->op = FilterOp::StartsWith;
                n->literal = s;
                advance();
                return negate ? join(FilterNode::Not, std::move(n), nullptr) : std::move(n);
            }
            lit = s;
        } else if (tok_.kind == Token::Number) {
            const auto& t = tok_.text;
            if (t.find('.') == std::string::npos)
                lit = static_cast<std::int64_t>(std::stoll(t));
            else {
                double d = 0;  // from_chars: the process locale may use another decimal point
                std::from_chars(t.data(), t.data() + t.size(), d);
                lit = d;
            }
        } else if (keyword("NULL")) {
            lit = Value{};
        } else if (keyword("TRUE") || keyword("FALSE")) {
            lit = keyword("TRUE");
        } else {
            fail();
        }
        advance();
        n->literal = convertLiteral(lit, n->fieldType, ds_);
        return n;
    }

    const std::string& text_;
    const std::vector<FieldDef>& stored_;
    const Dataset& ds_;
    std::size_t pos_ = 0;
    Token tok_;
};

}  // namespace

int compareValues(const Value& a, const Value& b, DataType type, bool caseSensitive) {
    if (isNull(a) || isNull(b)) return isNull(a) == isNull(b) ? 0 : isNull(a) ? -1 : 1;
    const auto* sa = std::get_if<std::string>(&a);
    const auto* sb = std::get_if<std::string>(&b);
    if (sa && sb) {
        if (caseSensitive) return sa->compare(*sb) < 0 ? -1 : sa->compare(*sb) > 0;
        const std::size_t n = std::min(sa->size(), sb->size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = os::cp1254::foldCase(static_cast<unsigned char>((*sa)[i]));
            const auto y = os::cp1254::foldCase(static_cast<unsigned char>((*sb)[i]));
            if (x != y) return x < y ? -1 : 1;
        }
        return sa->size() == sb->size() ? 0 : sa->size() < sb->size() ? -1 : 1;
    }
    if (sa || sb) {  // text against a number: compare as texts
        const std::string x = sa ? *sa : os::formatFloat(toDouble(a));
        const std::string y = sb ? *sb : os::formatFloat(toDouble(b));
        return x.compare(y) < 0 ? -1 : x.compare(y) > 0;
    }
    (void)type;
    const auto* ia = std::get_if<std::int64_t>(&a);
    const auto* ib = std::get_if<std::int64_t>(&b);
    if (ia && ib) return *ia < *ib ? -1 : *ia > *ib;
    const double x = toDouble(a), y = toDouble(b);
    return x < y ? -1 : x > y;
}

std::unique_ptr<Filter> Filter::parse(const std::string& text, const std::vector<FieldDef>& stored,
                                      const Dataset& ds) {
    auto f = std::make_unique<Filter>();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return f;
    Parser p(text, stored, ds);
    f->root_ = p.parse();
    return f;
}

std::unique_ptr<Filter> Filter::fromConditions(const std::vector<FilterCondition>& conditions,
                                               const std::vector<FieldDef>& stored,
                                               const Dataset& ds) {
    auto f = std::make_unique<Filter>();
    for (const auto& c : conditions) {
        const int col = findColumn(stored, c.field);
        if (col < 0)
            throw ds.error(text::fieldNotFound(c.field), DatabaseError::Kind::FieldNotFound);
        auto n = std::make_unique<FilterNode>();
        n->col = col;
        n->fieldType = stored[col].type;
        n->op = c.op;
        n->literal =
            c.op == FilterOp::StartsWith ? c.value : convertLiteral(c.value, n->fieldType, ds);
        if (!f->root_) {
            f->root_ = std::move(n);
        } else {
            auto j = std::make_unique<FilterNode>();
            j->type = FilterNode::And;
            j->a = std::move(f->root_);
            j->b = std::move(n);
            f->root_ = std::move(j);
        }
    }
    return f;
}

Filter::~Filter() = default;

bool Filter::matches(const Record& r) const { return !root_ || eval(*root_, r); }

}  // namespace db
