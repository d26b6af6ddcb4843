// TMemoryData: sorting the record list on fields.
#include "MemoryData.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <typeinfo>

namespace qd {

namespace {

// Texts compare in the user's locale; one collator per case rule and thread.
QCollator &collator(bool caseInsensitive)
{
    thread_local QCollator sensitive = [] {
        QCollator c { QLocale() };
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local QCollator insensitive = [] {
        QCollator c { QLocale() };
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return caseInsensitive ? insensitive : sensitive;
}

bool isTextKind(TFieldType type)
{
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftGuid;
}

// Whether a field's place in a record block (presence byte, then the value) holds a value: an
// empty text is no value, as when it is read.
bool hasValue(const char *place, TFieldType type)
{
    return place[0] && (!isTextKind(type) || place[1] || (type == ftWideString && place[2]));
}

// The text of a native text value (zero-terminated within size bytes).
QString nativeText(const char *data, TFieldType type, int size)
{
    if (type == ftWideString) {
        const auto *units = reinterpret_cast<const char16_t *>(data);
        qsizetype n = 0;
        while (n < size / 2 && units[n])
            ++n;
        return QString::fromUtf16(units, n);
    }
    return QString::fromUtf8(
        data, static_cast<qsizetype>(strnlen(data, static_cast<size_t>(size))));
}

// Texts compared ignoring case are folded first: not every collator (the "C" locale's)
// honours its case setting.
QString collationText(const char *data, TFieldType type, int size, bool caseInsensitive)
{
    const QString text = nativeText(data, type, size);
    return caseInsensitive ? text.toCaseFolded() : text;
}

template <typename T> int compareNative(const void *a, const void *b)
{
    T x;
    T y;
    std::memcpy(&x, a, sizeof(T));
    std::memcpy(&y, b, sizeof(T));
    return x < y ? -1 : y < x ? 1 : 0;
}

// Not-a-number sorts after every number and equal to another: with plain < it would equal every
// number, which is no order at all, and a sort fed one may run off its range.
int compareDoubles(double x, double y)
{
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) ? (std::isnan(y) ? 0 : 1) : -1;
    return x < y ? -1 : y < x ? 1 : 0;
}

int compareNativeDoubles(const void *a, const void *b)
{
    double x;
    double y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return compareDoubles(x, y);
}

int compareValues(const void *a, const void *b, TFieldType type, int size, bool caseInsensitive)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid: {
        const bool fold = caseInsensitive || type == ftGuid;
        const int c
            = collator(fold).compare(collationText(static_cast<const char *>(a), type, size, fold),
                collationText(static_cast<const char *>(b), type, size, fold));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case ftSmallint:
        return compareNative<qint16>(a, b);
    case ftWord:
        return compareNative<quint16>(a, b);
    case ftBoolean:
        return compareNative<quint16>(a, b);
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc:
        return compareNative<qint32>(a, b);
    case ftLargeint:
        return compareNative<qint64>(a, b);
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftBCD:
        return compareNativeDoubles(a, b);
    default:
        return 0;
    }
}

} // namespace

int CompareFieldValues(const void *a, const void *b, TFieldType type, bool caseInsensitive)
{
    return compareValues(a, b, type, TMemoryData::FieldDataSize(type, 0x7FFF), caseInsensitive);
}

namespace {

enum class KeyKind { Text, Integer, Float, None };

// What the plain dataset's own sort sorts: per record its slot, its ID (which decides last) and,
// where the first key is a number, an ordered image of it, so that comparisons the first key
// decides read nothing but the two entries and the entries move through memory in order. While a
// group of entries that share the first key is sorted on the keys after it, `first` holds the
// entry's place in its group.
struct SortEntry {
    quint64 first;
    qint32 slot;
    qint32 id;
};

} // namespace

// While a sort runs: the collation keys of text key values, computed once per record instead of
// at every comparison.
class TMemorySorter {
public:
    // Through CompareRecords: keys[k][slot] is the key of sort field k of the record in that slot
    // (text fields only). In the plain dataset's own sort, the columns hold the values of one
    // group of records at a time, by the record's place in its group.
    std::vector<std::vector<std::optional<QCollatorSortKey>>> keys;
    // Where each sort field's value lives, looked up once.
    std::vector<const void *> places;
    // For the plain dataset's own sort: per sort field, whether the value is present, and the
    // value of number kinds.
    std::vector<std::vector<char>> present;
    std::vector<std::vector<qint64>> integers;
    std::vector<std::vector<double>> floats;

    // Sorts `size` entries of the plain dataset's own sort that the keys before `from` leave
    // equal on the keys from `from` on, then on the ID.
    void sortGroup(const TMemoryData &data, const std::vector<KeyKind> &kinds, size_t from,
        SortEntry *group, size_t size);
    // For a text first key: sets each entry's `first` to an image that orders as the key does
    // without telling every value apart (0 for no value, then the range between the sorted
    // values of a sample of the records that holds the value), so that groups of records of one
    // range can be sorted each with its own collation keys.
    void rangesOfText(const TMemoryData &data, SortEntry *entries, size_t count);
};

namespace {

KeyKind keyKind(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
        return KeyKind::Text;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc:
    case ftLargeint:
        return KeyKind::Integer;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftBCD:
        return KeyKind::Float;
    default:
        return KeyKind::None;
    }
}

qint64 nativeInteger(const char *data, TFieldType type)
{
    switch (type) {
    case ftSmallint: {
        qint16 v;
        std::memcpy(&v, data, 2);
        return v;
    }
    case ftWord:
    case ftBoolean: {
        quint16 v;
        std::memcpy(&v, data, 2);
        return v;
    }
    case ftLargeint: {
        qint64 v;
        std::memcpy(&v, data, 8);
        return v;
    }
    default: {
        qint32 v;
        std::memcpy(&v, data, 4);
        return v;
    }
    }
}

// An image of a number key in 64 bits that orders as the values do, and puts no value (0)
// before every value. Only kinds of at most 32 bits and floating point fit; false otherwise.
bool orderedImage(const char *data, TFieldType type, KeyKind kind, bool present, quint64 &image)
{
    if (!present) {
        image = 0;
        return kind == KeyKind::Float || (kind == KeyKind::Integer && type != ftLargeint);
    }
    if (kind == KeyKind::Integer) {
        if (type == ftLargeint)
            return false;
        image = static_cast<quint64>(nativeInteger(data, type) - qint64(INT32_MIN)) + 1;
        return true;
    }
    if (kind != KeyKind::Float)
        return false;
    double value;
    std::memcpy(&value, data, sizeof value);
    if (std::isnan(value)) {
        image = ~quint64(0); // after every number, as compareDoubles has it
        return true;
    }
    if (value == 0)
        value = 0; // -0 equals 0
    constexpr quint64 sign = quint64(1) << 63;
    const auto bits = std::bit_cast<quint64>(value);
    // Above 0 for every number: the lowest, minus infinity, becomes 0x000F...F.
    image = (bits & sign) ? ~bits : bits | sign;
    return true;
}

} // namespace

int TMemoryData::CompareRecords(const TMemoryRecord &a, const TMemoryRecord &b)
{
    int result = 0;
    for (size_t k = 0; k < m_sortKeys.size() && result == 0; ++k) {
        const FieldPlace *place = m_sorter ? static_cast<const FieldPlace *>(m_sorter->places[k])
                                           : placeOf(m_sortKeys[k]);
        if (!place || place->place != Place::Block)
            continue; // variants compare equal
        const char *pa = storedValue(a, *place);
        const char *pb = storedValue(b, *place);
        // An empty text is no value, as when it is read.
        const bool text = isTextKind(place->type);
        const bool hasA = hasValue(pa, place->type);
        const bool hasB = hasValue(pb, place->type);
        if (hasA && hasB) {
            const std::vector<std::optional<QCollatorSortKey>> *cached
                = m_sorter && text ? &m_sorter->keys[k] : nullptr;
            if (cached && a.m_sortSlot >= 0 && b.m_sortSlot >= 0) {
                const int c = (*cached)[static_cast<size_t>(a.m_sortSlot)]->compare(
                    *(*cached)[static_cast<size_t>(b.m_sortSlot)]);
                result = c < 0 ? -1 : c > 0 ? 1 : 0;
            } else {
                result = compareValues(
                    pa + 1, pb + 1, place->type, place->dataSize, m_caseInsensitiveSort);
            }
        } else if (hasA) {
            result = 1;
        } else if (hasB) {
            result = -1;
        }
    }
    if (result == 0)
        result = a.m_id < b.m_id ? -1 : a.m_id > b.m_id ? 1 : 0;
    return m_descendingSort ? -result : result;
}

void TMemoryData::SortByFields(const QString &fieldNames, bool caseInsensitive, bool descending)
{
    dropSortKeys();
    std::vector<TField *> keys;
    GetFieldList(keys, fieldNames);
    for (TField *field : keys)
        if (field->FieldKind() != fkData || !IsSupportedType(field->DataType())
            || IsBlobType(field->DataType()))
            DatabaseError(QStringLiteral("Field '%1' cannot be a sort key: %2 values are not kept "
                                         "in the record")
                              .arg(field->DisplayName(), FieldTypeName(field->DataType())),
                Name());
    m_sortKeys = std::move(keys);
    m_caseInsensitiveSort = caseInsensitive;
    m_descendingSort = descending;
    if (!Active() || m_records.empty())
        return;
    try {
        // A pending edit is posted first: afterwards its record may be elsewhere in the list.
        CheckBrowseMode();
        const TBookmark current = GetBookmark();

        TMemorySorter sorter;
        for (TField *field : m_sortKeys)
            sorter.places.push_back(placeOf(field));
        if (typeid(*this) == typeid(TMemoryData)) {
            // No descendant redefines the comparison: sort entries over values taken out of the
            // records, then put the records in that order.
            sortSlots(sorter);
        } else {
            sortRecords(sorter);
        }
        CursorPosChanged();
        if (!current.isEmpty())
            GotoBookmark(current);
        Resync(0);
    } catch (...) {
        dropSortKeys();
        throw;
    }
}

void TMemoryData::sortRecords(TMemorySorter &sorter)
{
    sorter.keys.resize(m_sortKeys.size());
    for (size_t k = 0; k < m_sortKeys.size(); ++k) {
        const auto *place = static_cast<const FieldPlace *>(sorter.places[k]);
        if (!place || place->place != Place::Block || !isTextKind(place->type))
            continue;
        const bool fold = place->type == ftGuid || m_caseInsensitiveSort;
        QCollator &c = collator(fold);
        auto &column = sorter.keys[k];
        column.reserve(m_records.size());
        for (const TMemoryRecord &record : m_records) {
            const char *data = storedValue(record, *place);
            column.emplace_back(
                c.sortKey(collationText(data + 1, place->type, place->dataSize, fold)));
        }
    }
    {
        struct Detach {
            TMemoryData *self;
            ~Detach()
            {
                self->m_sorter = nullptr;
                for (TMemoryRecord &record : self->m_records)
                    record.m_sortSlot = -1;
            }
        } detach { this };
        for (size_t i = 0; i < m_records.size(); ++i)
            m_records[i].m_sortSlot = static_cast<qint32>(i);
        m_sorter = &sorter;
        // Records never compare equal (the IDs decide last), so any correct sort gives the one
        // order the keys define.
        std::sort(m_records.begin(), m_records.end(),
            [this](const TMemoryRecord &a, const TMemoryRecord &b) {
                return CompareRecords(a, b) < 0;
            });
    }
}

// The plain dataset's own sort. Where the first key is a number, the entries are sorted on an
// ordered image of it first, and then each group of records that share that value is sorted on
// the keys after it, with the collation keys of that group alone; where it is text, the groups
// are ranges of its values between those of a sample of the records. Beside one entry per record,
// the temporaries grow with the largest group, not with the dataset: a million collation keys
// take a hundred megabytes of fresh, scattered memory, whose page faults and cache misses cost
// several times more per record at a million records than at half a million, while a group's
// keys stay in the cache and the next group reuses their memory. The records are then put in
// order in place, without a second list.
void TMemoryData::sortSlots(TMemorySorter &sorter)
{
    const size_t count = m_records.size();
    const size_t keys = m_sortKeys.size();
    std::vector<KeyKind> kinds(keys, KeyKind::None);
    for (size_t k = 0; k < keys; ++k) {
        const auto *place = static_cast<const FieldPlace *>(sorter.places[k]);
        if (place && place->place == Place::Block)
            kinds[k] = keyKind(place->type);
    }
    std::vector<SortEntry> entries(count);
    const auto *firstPlace = keys ? static_cast<const FieldPlace *>(sorter.places[0]) : nullptr;
    bool firstInline = keys && kinds[0] != KeyKind::None && kinds[0] != KeyKind::Text;
    for (size_t i = 0; i < count && firstInline; ++i) {
        const char *data = storedValue(m_records[i], *firstPlace);
        firstInline
            = orderedImage(data + 1, firstPlace->type, kinds[0], data[0] != 0, entries[i].first);
    }
    for (size_t i = 0; i < count; ++i) {
        entries[i].slot = static_cast<qint32>(i);
        entries[i].id = m_records[i].m_id;
        if (!firstInline)
            entries[i].first = 0;
    }
    // A text first key over records enough that their collation keys would not stay in the cache:
    // into ranges, each a group of its own.
    constexpr size_t rangesFrom = 4096;
    const bool textRanges = keys && kinds[0] == KeyKind::Text && count >= rangesFrom;
    if (textRanges)
        sorter.rangesOfText(*this, entries.data(), count);
    const bool descending = m_descendingSort;
    auto byId = [descending](const SortEntry &a, const SortEntry &b) {
        return descending ? a.id > b.id : a.id < b.id;
    };
    if (firstInline || textRanges) {
        // Ties stay in creation order: that is the final order where no other key follows, and
        // a group's records are then read in the order they were made.
        std::sort(entries.begin(), entries.end(), [&](const SortEntry &a, const SortEntry &b) {
            if (a.first != b.first)
                return descending ? a.first > b.first : a.first < b.first;
            return byId(a, b);
        });
    }
    const size_t firstLooked = firstInline ? 1 : 0;
    bool moreKeys = false;
    for (size_t k = firstLooked; k < keys; ++k)
        moreKeys |= kinds[k] != KeyKind::None; // variants compare equal
    if (!moreKeys && !firstInline) {
        std::sort(entries.begin(), entries.end(), byId); // no key tells the records apart
    } else if (moreKeys) {
        sorter.keys.resize(keys);
        sorter.present.resize(keys);
        sorter.integers.resize(keys);
        sorter.floats.resize(keys);
        for (size_t begin = 0; begin < count;) {
            size_t end = begin + 1;
            while (end < count && entries[end].first == entries[begin].first)
                ++end;
            if (end - begin > 1)
                sorter.sortGroup(*this, kinds, firstLooked, entries.data() + begin, end - begin);
            begin = end;
        }
    }
    // Put the records in that order in place, following each cycle of the permutation once:
    // position i takes the record of slot entries[i].slot.
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].slot < 0)
            continue; // placed already
        TMemoryRecord held = std::move(m_records[i]);
        size_t to = i;
        for (;;) {
            const auto from = static_cast<size_t>(entries[to].slot);
            entries[to].slot = -1;
            if (from == i) {
                m_records[to] = std::move(held);
                break;
            }
            m_records[to] = std::move(m_records[from]);
            to = from;
        }
    }
}

void TMemorySorter::sortGroup(const TMemoryData &data, const std::vector<KeyKind> &kinds,
    size_t from, SortEntry *group, size_t size)
{
    const size_t keyCount = kinds.size();
    for (size_t k = from; k < keyCount; ++k) {
        if (kinds[k] == KeyKind::None)
            continue;
        const auto *place = static_cast<const TMemoryData::FieldPlace *>(places[k]);
        const bool fold = place->type == ftGuid || data.m_caseInsensitiveSort;
        present[k].clear();
        integers[k].clear();
        floats[k].clear();
        keys[k].clear();
        present[k].reserve(size);
        switch (kinds[k]) {
        case KeyKind::Text:
            keys[k].reserve(size);
            break;
        case KeyKind::Integer:
            integers[k].reserve(size);
            break;
        case KeyKind::Float:
            floats[k].reserve(size);
            break;
        case KeyKind::None:
            break;
        }
        for (size_t i = 0; i < size; ++i) {
            const char *value
                = data.storedValue(data.m_records[static_cast<size_t>(group[i].slot)], *place);
            const bool has = hasValue(value, place->type);
            present[k].push_back(has);
            switch (kinds[k]) {
            case KeyKind::Text:
                if (has)
                    keys[k].emplace_back(collator(fold).sortKey(
                        collationText(value + 1, place->type, place->dataSize, fold)));
                else
                    keys[k].emplace_back();
                break;
            case KeyKind::Integer:
                integers[k].push_back(has ? nativeInteger(value + 1, place->type) : 0);
                break;
            case KeyKind::Float: {
                double v = 0;
                if (has)
                    std::memcpy(&v, value + 1, sizeof v);
                floats[k].push_back(v);
                break;
            }
            case KeyKind::None:
                break;
            }
        }
    }
    for (size_t i = 0; i < size; ++i)
        group[i].first = i;
    const bool descending = data.m_descendingSort;
    std::sort(group, group + size, [&](const SortEntry &ea, const SortEntry &eb) {
        const auto a = static_cast<size_t>(ea.first);
        const auto b = static_cast<size_t>(eb.first);
        for (size_t k = from; k < keyCount; ++k) {
            if (kinds[k] == KeyKind::None)
                continue;
            const bool hasA = present[k][a];
            const bool hasB = present[k][b];
            int c = 0;
            if (hasA && hasB) {
                switch (kinds[k]) {
                case KeyKind::Text:
                    c = keys[k][a]->compare(*keys[k][b]);
                    break;
                case KeyKind::Integer: {
                    const qint64 x = integers[k][a];
                    const qint64 y = integers[k][b];
                    c = x < y ? -1 : x > y ? 1 : 0;
                    break;
                }
                case KeyKind::Float:
                    c = compareDoubles(floats[k][a], floats[k][b]);
                    break;
                case KeyKind::None:
                    break;
                }
            } else if (hasA != hasB) {
                c = hasA ? 1 : -1;
            }
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return descending ? ea.id > eb.id : ea.id < eb.id;
    });
}

void TMemorySorter::rangesOfText(const TMemoryData &data, SortEntry *entries, size_t count)
{
    const auto *place = static_cast<const TMemoryData::FieldPlace *>(places[0]);
    const bool fold = place->type == ftGuid || data.m_caseInsensitiveSort;
    QCollator &c = collator(fold);
    auto keyOf = [&](size_t slot) -> std::optional<QCollatorSortKey> {
        const char *value = data.storedValue(data.m_records[slot], *place);
        if (!hasValue(value, place->type))
            return std::nullopt;
        return c.sortKey(collationText(value + 1, place->type, place->dataSize, fold));
    };
    // Bounds from records spread evenly over the list: quantiles of the values whatever their
    // order in it.
    constexpr size_t sampleSize = 255;
    std::vector<QCollatorSortKey> bounds;
    for (size_t i = 0; i < sampleSize; ++i)
        if (std::optional<QCollatorSortKey> key = keyOf(i * count / sampleSize))
            bounds.push_back(std::move(*key));
    auto below
        = [](const QCollatorSortKey &a, const QCollatorSortKey &b) { return a.compare(b) < 0; };
    std::sort(bounds.begin(), bounds.end(), below);
    // A value's range: how many bounds lie below it, so that equal values share one.
    for (size_t i = 0; i < count; ++i) {
        const std::optional<QCollatorSortKey> key = keyOf(static_cast<size_t>(entries[i].slot));
        entries[i].first = key
            ? quint64(std::lower_bound(bounds.begin(), bounds.end(), *key, below) - bounds.begin())
                + 1
            : 0;
    }
}

} // namespace qd
