#include "ui/data/datalink.h"

#include "os/locale.h"
#include "ui/application.h"

namespace ui {

DataLink::DataLink(Handler handler) : handler_(std::move(handler)) {}

DataLink::~DataLink() { setDataSource(nullptr); }

void DataLink::setDataSource(db::DataSource* source) {
    if (source_ == source) return;
    if (source_) source_->disconnect(token_);
    source_ = source;
    token_ = 0;
    if (source_) token_ = source_->connect([this](db::DataEvent e, const db::Field* f) { handler_(e, f); });
}

bool DataLink::active() const {
    const db::Dataset* ds = dataSet();
    return ds && ds->active();
}

QString displayText(const db::Field& field, const db::Value& value) {
    const bool null = db::isNull(value);
    switch (field.dataType()) {
        case db::ftMemo:
        case db::ftFmtMemo:
            return null ? QStringLiteral("(Memo)") : QStringLiteral("(MEMO)");
        case db::ftBlob:
        case db::ftGraphic:
        case db::ftParadoxOle:
        case db::ftBytes:
        case db::ftVarBytes:
            return null ? QStringLiteral("(Blob)") : QStringLiteral("(BLOB)");
        default:
            break;
    }
    if (null) return {};
    if (const auto* s = std::get_if<std::string>(&value)) return fromEngine(*s);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? QStringLiteral("True") : QStringLiteral("False");
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        if (field.dataType() == db::ftCurrency) return fromEngine(os::formatCurrency(double(*i)));
        return QString::number(*i);
    }
    const double d = std::get<double>(value);
    switch (field.dataType()) {
        case db::ftDate: return fromEngine(os::formatDate(d));
        case db::ftDateTime: return fromEngine(os::formatDateTime(d));
        case db::ftTime: {
            int h = 0, m = 0, s = 0, ms = 0;
            os::decodeTime(d, h, m, s, ms);
            return QStringLiteral("%1:%2:%3").arg(h, 2, 10, QChar('0')).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
        }
        case db::ftCurrency: return fromEngine(os::formatCurrency(d));
        case db::ftSmallint:
        case db::ftInteger:
        case db::ftWord:
        case db::ftAutoInc:
        case db::ftLargeint: return QString::number(static_cast<qint64>(d));
        default: return fromEngine(os::formatFloat(d));
    }
}

}  // namespace ui
