/*
 * Keeps the start and stop keys of highlighted ranges, each with its style, colours and context,
 * in one vector. Add, AddExt and ReadKeys all build an item and pass it to addItem. addItem works
 * out the key lengths, the case-folded copies of the keys and the link to an earlier item with the
 * same start. Every change clears m_prepared and raises m_version, so code that caches work built
 * from the list can tell that it must rebuild. WriteKeys and ReadKeys use one field order, with
 * Scope and Priority present only when Extended() is true; both sides must agree on that.
 */
#include "editor/StartStopKeyList.h"

#include "classlib/ListErrors.h"
#include "editor/FormValues.h"

namespace qd {

const TStartStopKey &TStartStopKeyList::Item(qsizetype index) const
{
    // Both overloads check the bounds before indexing the vector, so a negative index or one at or
    // past Count() throws ERangeError instead of reaching outside the items.
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index out of bounds"));
    return m_items[size_t(index)];
}

TStartStopKey &TStartStopKeyList::Item(qsizetype index)
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index out of bounds"));
    return m_items[size_t(index)];
}

qsizetype TStartStopKeyList::Add(const QString &startKey, const QString &stopKey, quint8 options,
    quint8 style, qint32 contextNum, quint16 tag, qint32 background, qint32 foreground,
    bool endAtParaEnd)
{
    TStartStopKey item;
    item.StartKey = startKey;
    item.StopKey = stopKey;
    item.Options = options;
    item.Style = style;
    item.ContextNum = contextNum;
    item.Tag = tag;
    item.Background = background;
    item.Foreground = foreground;
    item.EndAtParaEnd = endAtParaEnd;
    return addItem(std::move(item));
}

qsizetype TStartStopKeyList::addItem(TStartStopKey item)
{
    m_longestStart = qMax(m_longestStart, int(item.StartKey.size()));
    m_longestStop = qMax(m_longestStop, int(item.StopKey.size()));
    // Room for the line break that ends such a range.
    if (item.EndAtParaEnd)
        m_longestStop = qMax(m_longestStop, 2);
    // A case-insensitive key is compared through its upper-cased copy, so the prepared copies are
    // what matching uses; koMatchCase keys keep their text as given.
    item.PreparedStart = item.StartKey;
    item.PreparedStop = item.StopKey;
    if (!(item.Options & koMatchCase)) {
        item.PreparedStart = UpperCaseText(item.StartKey, m_caseMode);
        item.PreparedStop = UpperCaseText(item.StopKey, m_caseMode);
    }
    // Links the new item to the first earlier item with the same options and the same prepared
    // start key, or -1 when there is none. Later items therefore always point at the lowest such
    // index.
    item.SameStartIndex = -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].Options == item.Options && m_items[i].PreparedStart == item.PreparedStart) {
            item.SameStartIndex = qint16(i);
            break;
        }
    }
    m_items.push_back(std::move(item));
    // The lookup structures built from the list no longer match it; the version change lets
    // holders of an older state notice.
    m_prepared = false;
    ++m_version;
    return Count() - 1;
}

void TStartStopKeyList::Clear()
{
    m_items.clear();
    m_items.reserve(2);
    // No keys remain, so both maxima start again from zero.
    m_longestStart = m_longestStop = 0;
    m_prepared = false;
    ++m_version;
}

void TStartStopKeyList::SetCaseMode(TcmUpperCase mode)
{
    m_caseMode = mode;
    // Only case-insensitive items depend on the mode. SameStartIndex is left as it was.
    for (TStartStopKey &item : m_items) {
        if (item.Options & koMatchCase)
            continue;
        item.PreparedStart = UpperCaseText(item.StartKey, mode);
        item.PreparedStop = UpperCaseText(item.StopKey, mode);
    }
    m_prepared = false;
    ++m_version;
}

QByteArray TStartStopKeyList::WriteKeys() const
{
    QByteArray out;
    TFormValueWriter writer(out);
    writer.WriteListBegin();
    for (const TStartStopKey &item : m_items) {
        // The prepared keys are written, so a case-insensitive key is stored upper-cased. ReadKeys
        // reads it back as the raw key.
        writer.WriteString(item.PreparedStart);
        writer.WriteString(item.PreparedStop);
        writer.WriteInteger(item.Options);
        writer.WriteInteger(item.Style);
        writer.WriteInteger(item.ContextNum);
        writer.WriteInteger(item.Tag);
        writer.WriteInteger(item.Background);
        writer.WriteInteger(item.Foreground);
        if (Extended()) {
            writer.WriteInteger(item.Scope);
            writer.WriteInteger(item.Priority);
        }
        writer.WriteBoolean(item.EndAtParaEnd);
    }
    writer.WriteListEnd();
    return out;
}

void TStartStopKeyList::ReadKeys(const QByteArray &data)
{
    TFormValueReader reader(data);
    // The read replaces the list rather than adding to it.
    Clear();
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        // The integers are taken as they come.
        TStartStopKey item;
        item.StartKey = reader.ReadString();
        item.StopKey = reader.ReadString();
        // Each integer is narrowed to its field's width, so values out of range are cut rather
        // than rejected.
        item.Options = quint8(reader.ReadInteger());
        item.Style = quint8(reader.ReadInteger());
        item.ContextNum = reader.ReadInteger();
        item.Tag = quint16(reader.ReadInteger());
        item.Background = reader.ReadInteger();
        item.Foreground = reader.ReadInteger();
        if (Extended()) {
            item.Scope = qint16(reader.ReadInteger());
            item.Priority = qint16(reader.ReadInteger());
        }
        item.EndAtParaEnd = reader.ReadBoolean();
        // Going through addItem recomputes the prepared keys, the maxima and SameStartIndex for
        // each item read.
        addItem(std::move(item));
    }
    reader.ReadListEnd();
}

// The same as Add, except that Scope and Priority are set here; Add leaves them as a
// default-constructed item has them.
qsizetype TExtStartStopList::AddExt(const QString &startKey, const QString &stopKey, quint8 options,
    quint8 style, qint32 contextNum, qint16 scope, qint16 priority, quint16 tag, qint32 background,
    qint32 foreground, bool endAtParaEnd)
{
    TStartStopKey item;
    item.StartKey = startKey;
    item.StopKey = stopKey;
    item.Options = options;
    item.Style = style;
    item.ContextNum = contextNum;
    item.Scope = scope;
    item.Priority = priority;
    item.Tag = tag;
    item.Background = background;
    item.Foreground = foreground;
    item.EndAtParaEnd = endAtParaEnd;
    return addItem(std::move(item));
}

} // namespace qd
