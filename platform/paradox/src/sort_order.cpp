#include <os/ascii.h>
#include <paradox/hooks.h>
#include <paradox/sort_order.h>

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
        if (os::ascii::toLower(a[i]) != os::ascii::toLower(b[i])) return false;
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
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x == y) continue;
            if (!cs) {
                // Where a letter beyond ASCII folds to is not established.
                if (x >= 0x80 || y >= 0x80) notEstablished(name_, a, b);
                x = static_cast<unsigned char>(os::ascii::toUpper(char(x)));
                y = static_cast<unsigned char>(os::ascii::toUpper(char(y)));
            }
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

private:
    std::string name_ = "ascii";
};

// Dictionary orders: first-level weights for the characters whose place is established.
// A character weighs the same wherever it stands (these orders have no contractions), so a
// position where both keys hold the same byte never decides; the first position where their
// weights differ does, whatever follows it.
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
        if (a == b) return 0;
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            if (a[i] == b[i]) continue;
            int x = weight(a[i]), y = weight(b[i]);
            if (x < 0 || y < 0) notEstablished(name_, a, b);
            if (x != y) return x < y ? -1 : 1;
        }
        if (a.size() != b.size()) {
            // A prefix sorts first when what the longer key adds has a weight at all.
            std::string_view rest = (a.size() < b.size() ? b : a).substr(n);
            for (char c : rest)
                if (weight(c) < 0) notEstablished(name_, a, b);
            return a.size() < b.size() ? -1 : 1;
        }
        // Equal at the first level: a case-sensitive index needs the tie-break, which we lack.
        if (cs) notEstablished(name_, a, b);
        return 0;
    }

private:
    int weight(char c) const { return weight_[static_cast<unsigned char>(c)]; }
    std::string name_;
    std::array<int, 256> weight_{};
};

const SortOrder* const* allOrders() {
    static const AsciiOrder ascii;
    static const DictionaryOrder intl850("intl850"), ansii850("ANSII850"), ansiintl("ANSIINTL"),
        dbwinus0("DBWINUS0"), dbwinwe0("DBWINWE0");
    static const SortOrder* const all[] = {&ascii,    &intl850,  &ansii850,
                                           &ansiintl, &dbwinus0, &dbwinwe0};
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
    static const AlphaCollation fns[kOrders] = {collate<0>, collate<1>, collate<2>,
                                                collate<3>, collate<4>, collate<5>};
    for (int i = 0; i < kOrders; ++i)
        if (equalsNoCase(name, allOrders()[i]->name())) return fns[i];
    return nullptr;
}

}  // namespace paradox
