/*
 * Turns named bind values into client buffers. Each buffer lives in a slot kept by this object,
 * and each bind records its placeholder index together with its buffer.
 */
#include "engine/BindBuffers.h"

#include "engine/DateBytes.h"
#include "engine/OraErrors.h"

namespace qdsi::engine {

using plsql::NamedValue;
using plsql::Value;

void BindBuffers::add(Statement &statement, const NamedValue &bind)
{
    const int index = statement.placeholderIndex(bind.name);
    // Index 0 means the statement has no such placeholder, so the bind is skipped.
    if (index == 0)
        return;
    Slot &slot = m_slots.emplace_back();
    ClientBuffer &b = slot.buffer;
    b.indicator = &slot.indicator;
    const Value &v = bind.value;
    switch (v.kind) {
    case Value::Kind::Null:
        // A null value is sent as an empty character buffer with indicator -1.
        slot.indicator = -1;
        b.type = BufferType::Chars;
        b.data = slot.text.data();
        break;
    case Value::Kind::Integer:
    case Value::Kind::Boolean:
        // Booleans go as integers, 1 or 0.
        slot.integer = v.kind == Value::Kind::Boolean ? (v.boolean ? 1 : 0) : v.integer;
        b.type = BufferType::Integer;
        b.data = &slot.integer;
        b.size = sizeof slot.integer;
        break;
    case Value::Kind::Real:
        // A decimal with more than 15 digits is sent as its text.
        if (v.decimal.digits.size() > 15) { // more than a double holds: the server's text
            slot.text = v.decimal.text();
            b.type = BufferType::Chars;
            b.data = slot.text.data();
            b.size = static_cast<int32_t>(slot.text.size());
            break;
        }
        slot.real = v.real;
        b.type = BufferType::Float;
        b.data = &slot.real;
        b.size = sizeof slot.real;
        break;
    case Value::Kind::Date:
        // A date that dateToBytes cannot convert is sent as its text.
        if (dateToBytes(v.text, slot.date)) {
            b.type = BufferType::Date;
            b.data = slot.date;
            b.size = sizeof slot.date;
            break;
        }
        [[fallthrough]];
    case Value::Kind::Text:
        slot.text = v.text;
        b.type = BufferType::Chars;
        b.data = slot.text.data();
        b.size = static_cast<int32_t>(slot.text.size());
        break;
    default:
        throw oraFail(932, "-");
    }
    m_values.push_back({ index, b });
}

} // namespace qdsi::engine
