#pragma once
// The copy of whole 1024-byte records from the start of a file into a new file, up to a
// wanted size. Plain values only, so it runs and is tested without a window.
#include <cstdint>
#include <string>
#include <string_view>

namespace filesizer {

inline constexpr std::int64_t kRecordSize = 1024;

// What the copy asks of its caller while it runs; the window answers with its controls.
class CopyHooks {
public:
    virtual ~CopyHooks() = default;
    // Read afresh before each decision, so a change made during the copy applies at once.
    virtual std::int64_t wantedSize() = 0;
    // Both files are open: the bar goes back to 0.
    virtual void copyStarted() {}
    // After a record, unless the wanted size is 0: bytes copied and the percentage of the
    // wanted size (may be negative or above 100; the bar clamps).
    virtual void recordCopied(std::int64_t bytesCopied, std::int64_t percent) {
        (void)bytesCopied;
        (void)percent;
    }
    // After each record: let the window's waiting messages run.
    virtual void letMessagesRun() {}
    // A write failed, so the target holds fewer bytes than were reported. The figures go back
    // to those of the last record that reached it (`percent` with the wanted size read for
    // that record), or, when `bytesWritten` is 0, to those before the first record.
    virtual void figuresBackTo(std::int64_t bytesWritten, std::int64_t percent) {
        (void)bytesWritten;
        (void)percent;
    }
};

enum class Outcome {
    BlankTarget,    // nothing done
    NoSource,       // no file under the source name; nothing done
    SameFile,       // both names name one file; refused, nothing done
    OpenFailed,     // source or target could not be opened; whatever was opened is closed
    EndOfSource,    // every whole record copied
    ShortRecord,    // a tail of 1 to 1023 bytes was left uncopied
    WantedReached,  // the byte count equalled the wanted size
    ZeroWanted,     // the wanted size was 0 after a record
    ReadFailed,
    WriteFailed,  // the target keeps the whole records that reached it
};

struct CopyResult {
    Outcome outcome;
    std::int64_t bytesCopied;  // bytes in the new file at the end
};

// A name made only of blanks and control characters names no file.
bool isBlankName(std::string_view name);

// Byte count times 100 over the wanted size, rounded half to even; wanted must not be 0.
std::int64_t percentOf(std::int64_t bytes, std::int64_t wanted);

// Copies records from `source` into a newly created `target` (an existing file is replaced)
// until the byte count equals the wanted size or no whole record is left. Never throws for
// a file error: every failure ends the copy with both files closed.
CopyResult copyRecords(const std::string& source, const std::string& target, CopyHooks& hooks);

}  // namespace filesizer
