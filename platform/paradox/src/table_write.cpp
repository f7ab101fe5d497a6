// Paradox table: record writes, the keyed block layout and transactions.
#include <cerrno>
#include <cmath>

#include "table_impl.h"

namespace paradox {

// ---- writing ------------------------------------------------------------------------------
// Lists the table's folder, through a handle kept open, for the other engine's lock files:
// again only when the folder's times moved, or the last listing lay within their tick (an
// entry added in that tick would not move them).
void Table::Impl::listFolder() {
    try {
        if (!folder) folder = os::fileSystem().openFolder(path.parent_path());
        const double at = clockNow();
        const os::FileStat st = folder->stat();
        if (folderSettled && st.inode == folderStat.inode && st.modified == folderStat.modified &&
            st.changed == folderStat.changed)
            return;
        folder->names(folderNames);
        folderStat = st;
        folderSettled = settledAt(st, at);
    } catch (const os::IoError& e) {
        if (e.code() != EACCES) ioFail(e);
        folderNames.clear();
        folderSettled = false;
    }
}

// The protocol, its states and the crash rules are described at the top of journal.cpp.
void Table::Impl::beginWrite(WriteKind kind) {
    if (mode != OpenMode::ReadWrite)
        fail(ErrorKind::ReadOnly, "Table " + file() + " is open read-only.");
    if (secondaryFiles && !secondaryHandled)
        fail(ErrorKind::IndexOutOfDate, "Table " + file() +
                                            " has secondary indexes that this program cannot keep "
                                            "up to date; it is not changed.");
    if (keyAlphaCollated == 1)
        fail(ErrorKind::UnsupportedSortOrder, "Table " + file() + " uses the sort order \"" +
                                                  h.sortOrder +
                                                  "\", which is not supported for writing.");
    // The one check of the files against memory for this transaction: one stat of the .DB
    // under the lock (replaced, grown, rewritten), a look at the journal and one at the folder.
    bool reopened = false;
    os::FileStat st;
    double at = 0;
    for (;;) {
        lockFd(fd(), true, path);
        const bool statted = statPath(st, at);
        if (!statted || (st.device == id.first && st.inode == id.second)) {
            if (!statted) st = {};  // unknown: read again
            break;
        }
        // Another Table replaced the family (empty, pack): ours names a file nobody reads.
        unlockFd(fd());
        reopened = reopenIfReplaced() || reopened;
    }
    try {
        // A writer killed in its commit left its journal: the family goes back to before it.
        listFolder();
        const bool recovered = journal.pending(path) && recoverFamily(path);
        refuseForeignLocks(path, folderNames);
        if (reopened || recovered || changedSince(st, at)) load();
        if (!warnings.empty())
            fail(ErrorKind::Corrupt, "Table " + file() + " is not changed: " + warnings.front());
        for (auto& o : observers) o->beforeWrite(*owner, kind);
    } catch (...) {
        unlockFd(fd());
        throw;
    }
    pendingCommit = true;
    mutated = false;
    // Another program may have left a .PX that does not match the blocks: this transaction
    // writes a new one.
    if (h.keyFields > 0 && !px.valid) {
        try {
            if (!readPx()) {
                pxRewrite = true;
                pxDirty = true;
            }
        } catch (...) {
            abandonWrite();
            throw;
        }
    }
}

// A failure after memory changed: everything of the transaction is dropped and the family
// read again (under the lock still held), as the files are as before it.
void Table::Impl::failWrite() {
    for (auto& o : observers) {
        try {
            o->writeFailed(*owner);
        } catch (...) {
        }
    }
    dirty.clear();
    mbDirty.clear();
    pendingFrees.clear();
    pxEvents.clear();
    pxTouched.clear();
    pxRewrite = pxDirty = dbChanged = rebuiltFamily = false;
    pendingCommit = mutated = false;
    batchDepth = 0;
    try {
        recoverFamily(path);  // a journal the failed commit could not take back itself
        load();
    } catch (...) {
    }
    unlockFd(fd());
}

// A failure before memory changed (a refused write): the lock is given up, nothing else.
void Table::Impl::abandonWrite() {
    for (auto& o : observers) {
        try {
            o->writeFailed(*owner);
        } catch (...) {
        }
    }
    pendingCommit = false;
    batchDepth = 0;
    unlockFd(fd());
}

void Table::Impl::endWrite() {
    commit();
    for (auto& o : observers) o->afterWrite(*owner);
    pendingCommit = false;
    unlockFd(fd());
}

// The ordinal of the record that was read as `expected`, under the write lock.
uint32_t Table::Impl::identify(uint32_t hint, const Record& expected) {
    std::optional<uint32_t> ord;
    const uint8_t* at = nullptr;  // its record, when already found
    std::vector<uint8_t>& probe = probeBuf;
    if (h.keyFields > 0) {
        if (expected.size() != h.fields.size())
            fail(ErrorKind::InvalidArgument, "A record for " + file() + " needs " +
                                                 std::to_string(h.fields.size()) + " values.");
        probe.assign(size_t(rs()), 0);
        for (size_t i = 0; i < size_t(h.keyFields); ++i)
            encodeField(h.fields[i].type, expected[i], probe.data() + h.offsets[i], h.widths[i],
                        h.fields[i].size, h.fields[i].name, file());
        // Keys are unique: the record at the hint holding the key is the one. Else one search
        // down the blocks.
        if (hint < h.numRecords) {
            const auto [pos, slot] = locate(hint);
            if (compareKey(rec(chain[pos], slot), probe.data()) == 0) {
                ord = hint;
                at = rec(chain[pos], slot);
            }
        }
        if (!ord) {
            bool found = false;
            const auto [pos, slot] = findInsert(probe.data(), found);
            if (found) ord = start[pos] + uint32_t(slot);
        }
    } else if (hint < h.numRecords) {
        ord = hint;
    }
    if (!ord) fail(ErrorKind::RecordDeleted, "Record/Key deleted.");
    if (!at) {
        const auto [pos, slot] = locate(*ord);
        at = rec(chain[pos], slot);
    }
    if (!sameAsRead(at, expected))
        fail(ErrorKind::RecordChanged,
             "Couldn't perform the edit because another user changed the record.");
    return *ord;
}

// Whether a field whose stored bytes are what v encodes to reads back as v exactly: not where
// the encoding is lossy (text cut at the width or a NUL, an integral float in an integer
// field, BCD's rounding) or where equal values differ (NaN).
static bool readsBackAs(FieldType t, const Value& v, int width) {
    if (v.isNull()) return true;
    switch (t) {
        case FieldType::Alpha:
            return v.isString() && !v.asString().empty() && v.asString().size() <= size_t(width) &&
                   v.asString().find('\0') == std::string::npos;
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoInc:
            return v.isInt();
        case FieldType::Number:
        case FieldType::Money:
            return v.isDouble() && !std::isnan(v.asDouble());
        case FieldType::Timestamp:
            return v.isTimestamp() && !std::isnan(v.asTimestamp().ms);
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::Logical:
            return true;  // one kind of value only, stored as it is
        default:
            return false;
    }
}

// Whether the stored record r still holds `expected`, as read: a field whose stored bytes are
// what `expected` encodes to without loss is unchanged; any other is compared as a value.
bool Table::Impl::sameAsRead(const uint8_t* r, const Record& expected) {
    if (expected.size() != h.fields.size()) return false;
    std::vector<uint8_t>& probe = oldBuf;
    probe.resize(size_t(rs()));
    for (size_t i = 0; i < h.fields.size(); ++i) {
        const FieldType t = h.fields[i].type;
        const uint8_t* p = r + h.offsets[i];
        const int w = h.widths[i];
        if (isBlobType(t)) {
            const Value v = mbMissing && inMb(p, w) ? Value() : readBlob(t, p, w);
            if (v != expected[i]) return false;
            continue;
        }
        if (readsBackAs(t, expected[i], w)) {
            uint8_t* q = probe.data() + h.offsets[i];
            bool encoded = true;
            try {
                encodeField(t, expected[i], q, w, w, h.fields[i].name, file());
            } catch (const Error&) {
                encoded = false;  // out of range: compared as a value below
            }
            // A value stored as zeros would read back as null.
            const bool zeros =
                !expected[i].isNull() && std::all_of(q, q + w, [](uint8_t b) { return b == 0; });
            if (encoded && !zeros && std::memcmp(q, p, size_t(w)) == 0) continue;
        }
        if (decodeField(t, p, w, h.fields[i].size) != expected[i]) return false;
    }
    return true;
}

// Commits the transaction: every changed range of every family file through the journal.
void Table::Impl::commit() {
    writes.clear();
    scratch.clear();
    addMbWrites();
    addDbWrites();
    if (h.keyFields > 0 && (pxDirty || pxRewrite || (px.valid && dbChanged))) addPxWrites();
    for (auto& o : observers) o->prepareCommit(*owner, writes);
    bool any = false;
    for (auto& w : writes) any = any || !w.pieces.empty() || w.newSize != w.oldSize;
    if (any) journal.commit(path, writes, durability());
    // Committed: memory is the state on disk now.
    for (auto& w : writes) {
        if (w.file == db.get()) loadedSize = w.newSize;
        if (w.file == mbFile.get()) mbDiskSize = w.newSize;
        if (w.file == px.file.get()) px.diskSize = w.newSize;
    }
    writes.clear();
    scratch.clear();
    if (!px.image.empty()) {
        takePx(px.image, false);
        px.image.clear();
    }
    px.dirty.clear();
    pxEvents.clear();
    pxTouched.clear();
    pxRewrite = pxDirty = false;
    dirty.clear();
    mbDirty.clear();
    const bool bump = dbChanged;
    dbChanged = rebuiltFamily = false;
    if (bump) {
        std::lock_guard<std::mutex> g(gMutex);
        ++generations()[id];
    }
    snapshot();
}

// .DB blocks and header.
void Table::Impl::addDbWrites() {
    if (!dbChanged && dirty.empty()) return;
    FileWrite w;
    w.file = db.get();
    w.oldSize = loadedSize;
    const uint64_t end = uint64_t(h.headerSize) + uint64_t(h.fileBlocks) * uint64_t(bs());
    w.newSize = rebuiltFamily ? end : std::max<uint64_t>(w.oldSize, end);
    uint8_t* p = h.raw.data();
    w.counterAt = int(kChangeCount1);
    w.oldCounter = p[kChangeCount1];
    put32(p + kNumRecords, h.numRecords);
    bool maxSame = le16(p + 0x3A) == le16(p + kFileBlocks);
    put16(p + kUsedBlocks, uint16_t(chain.size()));
    put16(p + kFileBlocks, h.fileBlocks);
    if (maxSame) put16(p + 0x3A, h.fileBlocks);
    put16(p + kFirstBlock, chain.empty() ? 0 : chain.front());
    put16(p + kLastBlock, chain.empty() ? 0 : chain.back());
    put16(p + kFirstFree, h.firstFree);
    p[kChangeCount1] = uint8_t(p[kChangeCount1] + 1);
    w.newCounter = p[kChangeCount1];
    // Block 1, which lies right after the header, goes out with the whole header in one piece
    // (a small table's one block changes with every post): one write and one read of the
    // journal fewer. The rest of its run stays a piece of its own, not copied. The header is
    // the last piece either way.
    const bool joinHead =
        !rebuiltFamily && h.raw.size() == h.headerSize && !dirty.empty() && *dirty.begin() == 1;
    FilePiece head{0, p, rebuiltFamily ? h.raw.size() : std::min<size_t>(h.raw.size(), 0x78)};
    auto piece = [&](uint16_t first, uint16_t last) {
        size_t n = size_t(last - first + 1) * size_t(bs());
        const uint8_t* src = block(first);
        if (h.encryption) {
            auto& c = scratch.emplace_back(src, src + n);
            for (uint16_t b = first; b <= last; ++b)
                cryptDbBlock(c.data() + size_t(b - first) * size_t(bs()), size_t(bs()),
                             h.encryption, b, true);
            src = c.data();
        }
        if (first == 1 && joinHead) {
            const size_t one = size_t(bs());
            auto& c = scratch.emplace_back(h.raw.begin(), h.raw.end());
            c.insert(c.end(), src, src + one);
            head = {0, c.data(), c.size()};
            if (n == one) return;
            src += one;
            n -= one;
            ++first;
        }
        w.pieces.push_back({uint64_t(h.headerSize) + uint64_t(first - 1) * uint64_t(bs()), src, n});
    };
    if (rebuiltFamily) {
        if (h.fileBlocks) piece(1, h.fileBlocks);
    } else {
        for (auto it = dirty.begin(); it != dirty.end();) {
            uint16_t first = *it, last = *it;
            auto jt = std::next(it);
            while (jt != dirty.end() && *jt == last + 1) last = *jt++;
            piece(first, last);
            it = jt;
        }
    }
    w.pieces.push_back(head);
    dbChanged = true;
    writes.push_back(std::move(w));
}

uint16_t Table::Impl::allocBlock() {
    uint16_t n;
    if (h.firstFree != 0) {
        n = h.firstFree;
        h.firstFree = next(n);
    } else {
        if (h.fileBlocks == 0xFFFF) fail(ErrorKind::Unsupported, "Table " + file() + " is full.");
        n = ++h.fileBlocks;
        data.resize(size_t(h.fileBlocks) * size_t(bs()));
    }
    std::memset(block(n), 0, size_t(bs()));
    setCount(n, 0);
    return n;
}

void Table::Impl::freeBlock(uint16_t n) {
    std::memset(block(n), 0, size_t(bs()));
    put16(block(n), h.firstFree);
    setCount(n, 0);
    h.firstFree = n;
}

int Table::Impl::compareKey(const uint8_t* a, const uint8_t* b) {
    if (!collation) return std::memcmp(a, b, size_t(keyLen));
    for (int i = 0; i < h.keyFields; ++i) {
        size_t off = size_t(h.offsets[size_t(i)]), w = size_t(h.widths[size_t(i)]);
        int c;
        if (h.fields[size_t(i)].type == FieldType::Alpha) {
            auto sv = [&](const uint8_t* r) {
                const char* s = reinterpret_cast<const char*>(r + off);
                return std::string_view(s, strnlen(s, w));
            };
            c = collation(sv(a), sv(b));
        } else {
            c = std::memcmp(a + off, b + off, w);
        }
        if (c) return c;
    }
    return 0;
}

// Position of the first record whose key is greater than r's.
std::pair<size_t, int> Table::Impl::findInsert(const uint8_t* r, bool& duplicate) {
    duplicate = false;
    if (chain.empty()) return {0, 0};
    // After the last record (rising keys, an auto-increment): no search.
    if (const int n = count(chain.back()); n > 0 && compareKey(rec(chain.back(), n - 1), r) < 0)
        return {chain.size() - 1, n};
    // last block whose first record's key <= r
    size_t lo = 0, hi = chain.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (count(chain[mid]) > 0 && compareKey(rec(chain[mid], 0), r) <= 0)
            lo = mid;
        else
            hi = mid;
    }
    uint16_t b = chain[lo];
    int l = 0, u = count(b);
    while (l < u) {
        int m = (l + u) / 2;
        int c = compareKey(rec(b, m), r);
        if (c == 0) {
            duplicate = true;
            return {lo, m};
        }
        if (c < 0)
            l = m + 1;
        else
            u = m;
    }
    return {lo, l};
}

void Table::Impl::notifyBlocks(const BlockChange& c, Table& t) {
    for (auto& o : observers) o->blocksChanged(t, c);
}

uint32_t Table::Impl::insertRaw(const uint8_t* r) {
    size_t pos;
    int slot;
    if (h.keyFields > 0) {
        bool dup;
        std::tie(pos, slot) = findInsert(r, dup);
        if (dup) fail(ErrorKind::KeyViolation, "Key violation.");
    } else {
        pos = chain.empty() ? 0 : chain.size() - 1;
        slot = chain.empty() ? 0 : count(chain.back());
    }
    if (chain.empty()) {
        uint16_t n = allocBlock();
        put16(block(n), 0);
        put16(block(n) + 2, 0);
        chain.push_back(n);
        rebuildStarts(0);
        pxDirty = true;
        pxRewrite = true;
    }
    uint16_t b = chain[pos];
    int cnt = count(b);
    if (cnt == capacity()) {
        bool atEnd = pos + 1 == chain.size() && slot == cnt;
        uint16_t nb = allocBlock();
        uint16_t after = next(b);
        put16(block(nb), after);
        put16(block(nb) + 2, b);
        put16(block(b), nb);
        if (after) {
            put16(block(after) + 2, nb);
            dirty.insert(after);
        }
        dirty.insert(b);
        chain.insert(chain.begin() + long(pos + 1), nb);
        if (!atEnd)
            pxEvents.push_back({true, nb});  // at the end it joins with its first record below
        pxTouched.insert(b);
        BlockChange change;
        const size_t splitPos = pos;
        if (atEnd) {
            pos += 1;
            slot = 0;
        } else {
            int keep = cnt / 2;
            int move = cnt - keep;
            std::memcpy(rec(nb, 0), rec(b, keep), size_t(move) * size_t(rs()));
            std::memset(rec(b, keep), 0, size_t(move) * size_t(rs()));
            setCount(b, keep);
            setCount(nb, move);
            change.splitBlock = b;
            change.newBlock = nb;
            if (slot > keep) {
                pos += 1;
                slot -= keep;
            }
        }
        rebuildStarts(pos == 0 ? 0 : pos - 1);
        pxDirty = true;
        b = chain[pos];
        cnt = count(b);
        if (change.newBlock) {
            change.firstOrdinal = start[splitPos];
            change.count = uint32_t(count(change.splitBlock) + count(change.newBlock));
            notifyBlocks(change, *owner);
        }
    }
    if (cnt == 0) pxEvents.push_back({true, b});  // the lone empty block gets its first record
    pxTouched.insert(b);
    std::memmove(rec(b, slot + 1), rec(b, slot), size_t(cnt - slot) * size_t(rs()));
    std::memcpy(rec(b, slot), r, size_t(rs()));
    setCount(b, cnt + 1);
    ++h.numRecords;
    if (h.keyFields > 0) pxDirty = true;  // statistics and first keys
    shiftStarts(pos + 1, 1);
    if (slot + 1 < cnt + 1 && h.keyFields > 0) {
        BlockChange shift;
        shift.firstOrdinal = start[pos] + uint32_t(slot) + 1;
        shift.count = uint32_t(cnt - slot);
        notifyBlocks(shift, *owner);
    }
    return start[pos] + uint32_t(slot);
}

void Table::Impl::removeAt(size_t pos, int slot) {
    uint16_t b = chain[pos];
    int cnt = count(b);
    std::memmove(rec(b, slot), rec(b, slot + 1), size_t(cnt - slot - 1) * size_t(rs()));
    std::memset(rec(b, cnt - 1), 0, size_t(rs()));
    setCount(b, cnt - 1);
    --h.numRecords;
    if (h.keyFields > 0) pxDirty = true;
    pxTouched.insert(b);
    if (cnt - 1 == 0 && chain.size() == 1) pxEvents.push_back({false, b});
    if (cnt - 1 == 0 && chain.size() > 1) {
        if (pos == 0) {
            // The first block stays the first: the next block's records move into it.
            uint16_t nb = chain[1];
            uint16_t after = next(nb);
            std::memcpy(block(b) + 4, block(nb) + 4, size_t(bs() - 4));
            put16(block(b), after);
            if (after) {
                put16(block(after) + 2, b);
                dirty.insert(after);
            }
            chain.erase(chain.begin() + 1);
            freeBlock(nb);
            pxEvents.push_back({false, nb});
            BlockChange moved;
            moved.firstOrdinal = 0;
            moved.count = uint32_t(count(b));
            start.erase(start.begin() + 1);  // the later blocks hold one record fewer before them
            shiftStarts(1, -1);
            pxDirty = true;
            notifyBlocks(moved, *owner);
            return;
        }
        uint16_t pv = prev(b), nx = next(b);
        put16(block(pv), nx);
        dirty.insert(pv);
        if (nx) {
            put16(block(nx) + 2, pv);
            dirty.insert(nx);
        }
        chain.erase(chain.begin() + long(pos));
        freeBlock(b);
        pxEvents.push_back({false, b});
        pxDirty = true;
        start.erase(start.begin() + long(pos));
        shiftStarts(pos, -1);
        return;
    }
    shiftStarts(pos + 1, -1);
    if (slot < cnt - 1) {
        BlockChange shift;
        shift.firstOrdinal = start[pos] + uint32_t(slot);
        shift.count = uint32_t(cnt - 1 - slot);
        notifyBlocks(shift, *owner);
    }
}

void Table::Impl::encode(const Record& r, std::vector<uint8_t>& out, const uint8_t* old) {
    if (r.size() != h.fields.size())
        fail(ErrorKind::InvalidArgument, "A record for " + file() + " needs " +
                                             std::to_string(h.fields.size()) + " values, not " +
                                             std::to_string(r.size()) + ".");
    out.assign(size_t(rs()), 0);
    for (size_t i = 0; i < h.fields.size(); ++i) {
        FieldType t = h.fields[i].type;
        uint8_t* p = out.data() + h.offsets[i];
        int w = h.widths[i];
        if (isBlobType(t)) {
            const Value& v = r[i];
            if (!v.isNull() && !v.isString())
                fail(ErrorKind::InvalidArgument, "Value of the wrong kind for field '" +
                                                     h.fields[i].name + "' of " + file() + ".");
            if (old) {
                // Unchanged blob: keep its pointer as it is.
                Value before = readBlob(t, old + h.offsets[i], w);
                if (before == v) {
                    std::memcpy(p, old + h.offsets[i], size_t(w));
                    continue;
                }
            }
            writeBlob(t, v.isNull() ? std::string() : v.asString(), p, w);
        } else {
            encodeField(t, r[i], p, w, t == FieldType::BCD ? h.fields[i].size : w, h.fields[i].name,
                        file());
        }
    }
}

uint32_t Table::append(Record& record) {
    Impl& d = *d_;
    return d.op(WriteKind::Append, [&]() -> uint32_t {
        uint32_t nextAuto = uint32_t(nextAutoInc());
        bool usedAuto = false;
        for (size_t i = 0; i < d.h.fields.size() && i < record.size(); ++i)
            if (d.h.fields[i].type == FieldType::AutoInc) {
                record[i] = Value(int64_t(nextAuto));
                usedAuto = true;
            }
        std::vector<uint8_t>& raw = d.rawBuf;
        if (record.size() != d.h.fields.size())
            fail(ErrorKind::InvalidArgument,
                 "A record for " + d.file() + " needs " + std::to_string(d.h.fields.size()) +
                     " values, not " + std::to_string(record.size()) + ".");
        if (d.h.keyFields > 0) {
            // Refuse a duplicate before any blob is written.
            std::vector<uint8_t>& probe = d.probeBuf;
            probe.assign(size_t(d.rs()), 0);
            for (int i = 0; i < d.h.keyFields && size_t(i) < record.size(); ++i)
                encodeField(d.h.fields[size_t(i)].type, record[size_t(i)],
                            probe.data() + d.h.offsets[size_t(i)], d.h.widths[size_t(i)],
                            d.h.fields[size_t(i)].size, d.h.fields[size_t(i)].name, d.file());
            bool dup;
            d.findInsert(probe.data(), dup);
            if (dup) fail(ErrorKind::KeyViolation, "Key violation.");
        }
        d.mutated = true;
        d.encode(record, raw, nullptr);
        uint32_t ord = d.insertRaw(raw.data());
        if (usedAuto) put32(d.h.raw.data() + kAutoInc, nextAuto);
        for (auto& o : d.observers) o->recordInserted(*this, ord, record);
        return ord;
    });
}

static uint32_t updateRecord(Table& t, Table::Impl& d, uint32_t ordinal, const Record& record) {
    auto [pos, slot] = d.locate(ordinal);
    uint8_t* old = d.rec(d.chain[pos], slot);
    // The record as it was, for the observers (index maintenance) only.
    const Record before = d.observersReadBefore() ? d.decode(old) : Record();
    std::vector<uint8_t>& oldRaw = d.oldBuf;
    oldRaw.assign(old, old + d.rs());
    std::vector<uint8_t>& raw = d.rawBuf;
    bool keyChanged = false;
    if (record.size() != d.h.fields.size())
        fail(ErrorKind::InvalidArgument, "A record for " + d.file() + " needs " +
                                             std::to_string(d.h.fields.size()) + " values, not " +
                                             std::to_string(record.size()) + ".");
    if (d.h.keyFields > 0) {
        std::vector<uint8_t>& probe = d.probeBuf;
        probe.assign(size_t(d.rs()), 0);
        for (int i = 0; i < d.h.keyFields; ++i)
            encodeField(d.h.fields[size_t(i)].type, record.at(size_t(i)),
                        probe.data() + d.h.offsets[size_t(i)], d.h.widths[size_t(i)],
                        d.h.fields[size_t(i)].size, d.h.fields[size_t(i)].name, d.file());
        keyChanged = d.compareKey(probe.data(), oldRaw.data()) != 0;
        if (keyChanged) {
            bool dup;
            d.findInsert(probe.data(), dup);
            if (dup) fail(ErrorKind::KeyViolation, "Key violation.");
        }
    }
    d.mutated = true;
    d.encode(record, raw, oldRaw.data());
    // Blobs the new record no longer points to are released (at commit).
    for (size_t i = 0; i < d.h.fields.size(); ++i)
        if (isBlobType(d.h.fields[i].type) &&
            std::memcmp(raw.data() + d.h.offsets[i], oldRaw.data() + d.h.offsets[i],
                        size_t(d.h.widths[i])) != 0)
            d.freeBlob(oldRaw.data() + d.h.offsets[i], d.h.widths[i]);
    uint32_t ord = ordinal;
    if (!keyChanged) {
        std::memcpy(old, raw.data(), size_t(d.rs()));
        d.dirty.insert(d.chain[pos]);
        if (d.h.keyFields > 0 && slot == 0) {
            d.pxDirty = true;
            d.pxTouched.insert(d.chain[pos]);
        }
    } else {
        d.removeAt(pos, slot);
        ord = d.insertRaw(raw.data());
    }
    for (auto& o : d.observers) o->recordUpdated(t, ordinal, before, ord, record);
    return ord;
}

static void removeRecord(Table& t, Table::Impl& d, uint32_t ordinal) {
    auto [pos, slot] = d.locate(ordinal);
    uint8_t* old = d.rec(d.chain[pos], slot);
    const Record before = d.observersReadBefore() ? d.decode(old) : Record();
    d.mutated = true;
    for (size_t i = 0; i < d.h.fields.size(); ++i)
        if (isBlobType(d.h.fields[i].type)) d.freeBlob(old + d.h.offsets[i], d.h.widths[i]);
    d.removeAt(pos, slot);
    for (auto& o : d.observers) o->recordDeleted(t, ordinal, before);
}

uint32_t Table::update(uint32_t ordinal, const Record& record) {
    return d_->op(WriteKind::Update, [&] { return updateRecord(*this, *d_, ordinal, record); });
}

uint32_t Table::update(uint32_t hint, const Record& expected, const Record& record) {
    return d_->op(WriteKind::Update,
                  [&] { return updateRecord(*this, *d_, d_->identify(hint, expected), record); });
}

void Table::remove(uint32_t ordinal) {
    d_->op(WriteKind::Remove, [&] {
        removeRecord(*this, *d_, ordinal);
        return 0;
    });
}

void Table::remove(uint32_t hint, const Record& expected) {
    d_->op(WriteKind::Remove, [&] {
        removeRecord(*this, *d_, d_->identify(hint, expected));
        return 0;
    });
}

std::optional<uint32_t> Table::findKey(const Record& prefix) {
    Impl& d = *d_;
    if (d.h.keyFields == 0)
        fail(ErrorKind::InvalidArgument, "Table " + d.file() + " has no primary key.");
    size_t n = std::min(prefix.size(), size_t(d.h.keyFields));
    std::vector<uint8_t> probe(size_t(d.rs()), 0);
    size_t len = 0;
    for (size_t i = 0; i < n; ++i) {
        encodeField(d.h.fields[i].type, prefix[i], probe.data() + d.h.offsets[i], d.h.widths[i],
                    d.h.fields[i].size, d.h.fields[i].name, d.file());
        len += size_t(d.h.widths[i]);
    }
    int saveLen = d.keyLen;
    int saveKeys = d.h.keyFields;
    d.keyLen = int(len);
    d.h.keyFields = int(n);
    // First record whose prefix >= probe: binary search over all ordinals.
    uint32_t lo = 0, hi = d.h.numRecords;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        auto [pos, slot] = d.locate(mid);
        if (d.compareKey(d.rec(d.chain[pos], slot), probe.data()) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::optional<uint32_t> out;
    if (lo < d.h.numRecords) {
        auto [pos, slot] = d.locate(lo);
        if (d.compareKey(d.rec(d.chain[pos], slot), probe.data()) == 0) out = lo;
    }
    d.keyLen = saveLen;
    d.h.keyFields = saveKeys;
    return out;
}

void Table::beginTransaction() {
    Impl& d = *d_;
    if (d.batchDepth > 0)
        fail(ErrorKind::InvalidArgument, "Table " + d.file() + " is already in a transaction.");
    d.beginWrite(WriteKind::Append);
    d.batchDepth = 1;
}

void Table::commit() {
    Impl& d = *d_;
    if (d.batchDepth == 0)
        fail(ErrorKind::InvalidArgument, "Table " + d.file() + " is not in a transaction.");
    d.batchDepth = 0;
    try {
        d.endWrite();
    } catch (...) {
        d.failWrite();
        throw;
    }
}

void Table::rollback() {
    Impl& d = *d_;
    if (d.batchDepth == 0) return;
    d.failWrite();
}

bool Table::inTransaction() const { return d_->batchDepth > 0; }

void Table::writeBatch(const std::function<void()>& body) {
    if (inTransaction()) {
        body();
        return;
    }
    beginTransaction();
    try {
        body();
    } catch (...) {
        rollback();
        throw;
    }
    commit();
}

}  // namespace paradox
