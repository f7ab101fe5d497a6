#include <paradox/hooks.h>
#include <paradox/sort_order.h>
#include <os/ascii.h>

#include <array>

namespace paradox {
namespace {

std::string_view untilNul(std::string_view s) {
    auto p = s.find('\0');
    return p == std::string_view::npos ? s : s.substr(0, p);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (os::ascii::toLower(a[i]) != os::ascii::toLower(b[i]))
            return false;
    return true;
}

[[noreturn]] void notEstablished(const std::string& order, std::string_view a, std::string_view b) {
    throw Error(ErrorKind::UnsupportedSortOrder,
                "The order of the text keys '" + std::string(a) + "' and '" + std::string(b) +
                    "' under sort order '" + order + "' is not implemented; the write was refused");
}

// Byte order. Case folding only for ASCII letters, which is all that is established.
class AsciiOrder final : public SortOrder {
public:
    const std::string& name() const override { return name_; }
    int compare(std::string_view a, std::string_view b, bool cs) const override {
        a = untilNul(a);
        b = untilNul(b);
        if (!cs && (!covers(a, false) || !covers(b, false))) notEstablished(name_, a, b);
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (!cs) {
                x = static_cast<unsigned char>(os::ascii::toUpper(char(x)));
                y = static_cast<unsigned char>(os::ascii::toUpper(char(y)));
            }
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    bool covers(std::string_view text, bool cs) const override {
        if (cs) return true;
        for (unsigned char c : untilNul(text))
            if (c >= 0x80) return false;
        return true;
    }

private:
    std::string name_ = "ascii";
};

// Dictionary orders: first-level weights for the characters whose place is established.
class DictionaryOrder final : public SortOrder {
public:
    explicit DictionaryOrder(std::string name) : name_(std::move(name)) {
        weight_.fill(-1);
        int w = 1;
        weight_[' '] = w++;
        weight_['-'] = w++;
        for (int c = '0'; c <= '9'; ++c) weight_[c] = w++;
        for (int c = 'A'; c <= 'Z'; ++c) {
            weight_[c] = w;
            weight_[c + ('a' - 'A')] = w;
            ++w;
        }
    }
    const std::string& name() const override { return name_; }
    int compare(std::string_view a, std::string_view b, bool cs) const override {
        a = untilNul(a);
        b = untilNul(b);
        if (!covers(a, cs) || !covers(b, cs)) notEstablished(name_, a, b);
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            int x = weight_[static_cast<unsigned char>(a[i])], y = weight_[static_cast<unsigned char>(b[i])];
            if (x != y) return x < y ? -1 : 1;
        }
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        // Equal at the first level: a case-sensitive index needs the tie-break, which we lack.
        if (cs && a != b) notEstablished(name_, a, b);
        return 0;
    }
    bool covers(std::string_view text, bool) const override {
        for (unsigned char c : untilNul(text))
            if (weight_[c] < 0) return false;
        return true;
    }

private:
    std::string name_;
    std::array<int, 256> weight_{};
};

const SortOrder* const* allOrders() {
    static const AsciiOrder ascii;
    static const DictionaryOrder intl850("intl850"), ansii850("ANSII850"), ansiintl("ANSIINTL"), dbwinus0("DBWINUS0"),
        dbwinwe0("DBWINWE0");
    static const SortOrder* const all[] = {&ascii, &intl850, &ansii850, &ansiintl, &dbwinus0, &dbwinwe0};
    return all;
}
constexpr int kOrders = 6;

template <int I>
int collate(std::string_view a, std::string_view b) {
    return allOrders()[I]->compare(a, b, true);
}

}  // namespace

const SortOrder* sortOrderByName(std::string_view name) {
    for (int i = 0; i < kOrders; ++i)
        if (equalsNoCase(name, allOrders()[i]->name())) return allOrders()[i];
    return nullptr;
}

AlphaCollation findSortOrder(std::string_view name) {
    static const AlphaCollation fns[kOrders] = {collate<0>, collate<1>, collate<2>, collate<3>, collate<4>, collate<5>};
    for (int i = 0; i < kOrders; ++i)
        if (equalsNoCase(name, allOrders()[i]->name())) return fns[i];
    return nullptr;
}

}  // namespace paradox
