// Writes to a table until it is killed, logging each write before it starts ("B") and once
// it is committed ("C"). Used by the kill test: paradox_kill_helper <table> <log> <lane> <seed>.
// Lane n writes only keys k with k % 2 == n, so two helpers never touch each other's records.
#include <fcntl.h>
#include <paradox/table.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

using namespace paradox;

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const int lane = std::atoi(argv[3]);
    std::mt19937 rng(unsigned(std::atoi(argv[4])));
    const int log = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) return 2;
    auto note = [&](const std::string& line) {
        if (::write(log, line.data(), line.size()) != ssize_t(line.size())) std::_Exit(3);
    };
    auto t = Table::open(argv[1], OpenMode::ReadWrite);
    note("R\n");  // ready: the kill is timed from here
    for (long seq = 1;; ++seq) {
        const int key = int(rng() % 100) * 2 + lane;
        const int memo = int(rng() % 3) == 0 ? 0 : int(rng() % 5000);
        const std::string stamp = std::to_string(lane) + "-" + std::to_string(seq);
        try {
            auto at = t->findKey({Value(key)});
            Record r{Value(key), Value(int(rng() % 9)), Value(stamp),
                     memo ? Value(std::string(size_t(memo), 'm')) : Value(), Value(int(seq))};
            if (!at) {
                note("B A " + std::to_string(key) + " " + stamp + " " + std::to_string(memo) +
                     "\n");
                t->append(r);
            } else if (rng() % 3 == 0) {
                note("B D " + std::to_string(key) + " - 0\n");
                t->remove(*at, t->read(*at));
            } else {
                note("B U " + std::to_string(key) + " " + stamp + " " + std::to_string(memo) +
                     "\n");
                t->update(*at, t->read(*at), r);
            }
            note("C\n");
        } catch (const Error& e) {
            note("E " + std::string(e.what()) + "\n");
            return 1;
        }
    }
}
