#include "browsers/XMLParser2.h"

#include "browsers/XMLStrings.h"
#include "classlib/Exception.h"
#include "classlib/ListErrors.h"

#include <QScopeGuard>
#include <QStringDecoder>

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace qd {

namespace {

// The writer's first reservation; it at least doubles from there. Small, as every refused read
// writes the document into its error text.
constexpr qsizetype GrowthStep = 4096;
// Indentation stops growing here: a deeply nested document would otherwise be written with
// a number of spaces that grows with the square of its depth. The reader skips the spaces.
constexpr int MaxIndentLevel = 64;
// The most names a parse keeps for sharing; a document of more distinct names (which no
// workspace has) gives the rest copies of their own.
constexpr qsizetype MaxSharedNames = 4096;
// From this many attributes of one element on, a repeated name is found through an index instead
// of a search of all before it: a tag of many attributes would otherwise take the square of their
// number.
constexpr qsizetype IndexedAttributes = 8;
const QString DefaultVersion = QStringLiteral("1.0");
const QString DefaultEncoding = QStringLiteral("ISO-8859-1");
const QString CDataOpen = QStringLiteral("<![CDATA[");
const QString CDataClose = QStringLiteral("]]>");
const QString LineEnd = QStringLiteral("\r\n");

[[noreturn]] void fail(const QString &message)
{
    throw Exception(message);
}

bool isUtf8Label(const QString &encoding)
{
    return encoding.compare(u"UTF-8", Qt::CaseInsensitive) == 0
        || encoding.compare(u"UTF8", Qt::CaseInsensitive) == 0;
}

// Entities of attribute values. Only these three: a value is escaped only where it must be,
// and every escaped value reads back as it was.
struct Entity {
    QChar ch;
    QStringView name;
};
const Entity ValueEntities[] = { { u'&', u"&amp;" }, { u'"', u"&quot;" }, { u'>', u"&gt;" } };

QString decodeValue(QStringView raw)
{
    if (!raw.contains(u'&'))
        return raw.toString();
    QString value;
    value.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size();) {
        bool replaced = false;
        if (raw[i] == u'&') {
            for (const Entity &entity : ValueEntities) {
                if (raw.sliced(i).startsWith(entity.name)) {
                    value.append(entity.ch);
                    i += entity.name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            value.append(raw[i++]);
    }
    return value;
}

bool holdsEntity(const QString &value)
{
    for (const Entity &entity : ValueEntities) {
        if (value.contains(entity.name))
            return true;
    }
    return false;
}

// The value with its quotes: as it is between single quotes when it can be, else between
// double quotes, escaped only when it holds both quote kinds, a ">" (which would end the tag)
// or text that reads as an entity.
QString quoteValue(const QString &value)
{
    const bool plain = !value.contains(u'>') && !holdsEntity(value);
    if (plain && !value.contains(u'\''))
        return u'\'' + value + u'\'';
    if (plain && !value.contains(u'"'))
        return u'"' + value + u'"';
    QString escaped = value;
    for (const Entity &entity : ValueEntities)
        escaped.replace(entity.ch, entity.name.toString());
    return u'"' + escaped + u'"';
}

// An element without children or text is written as "<name/>" only when that reads back as
// the same name; otherwise as a start and an end tag. An empty tag's text is trimmed before
// the name is taken from it, so the name loses its leading blanks, and its trailing ones too
// unless attributes follow.
bool emptyTagKeepsName(const TXMLNode2 &element)
{
    const QStringView name = element.Name.View();
    if (name.isEmpty() || name.front().unicode() <= u' ')
        return false;
    return element.Attributes.Count() > 0 || name.back().unicode() > u' ';
}

bool startsLikeCData(const TXMLNode2 &element)
{
    return element.Nodes.Count() > 0
        && element.Nodes[0]->Name.View().startsWith(QStringView(CDataOpen).mid(1));
}

// Text holding "<" or ">" goes into a CDATA section (which cannot hold "]]>"); so does any
// text, even none, when the first child's tag would read as a CDATA section.
bool textInCData(const TXMLNode2 &element)
{
    const QString text = element.Text.ToString();
    if (text.contains(CDataClose))
        return false;
    return startsLikeCData(element) || text.contains(u'<') || text.contains(u'>');
}

// Whether the element goes out as one empty tag.
bool writtenEmpty(const TXMLNode2 &element)
{
    return element.Nodes.Count() == 0 && element.Text.isEmpty() && emptyTagKeepsName(element);
}

// An empty tag starting with a space, which the reader trims away: needed where the name
// would read as an end tag, or as a CDATA section right after its parent's plain text.
bool spacedEmptyTag(const TXMLNode2 &element, const TXMLNode2 *parent)
{
    if (element.Name.View().startsWith(u'/'))
        return true;
    return parent && parent->Nodes[0] == &element && startsLikeCData(*parent)
        && !textInCData(*parent);
}

// TrimXML without the copy.
QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.sliced(begin, end - begin);
}

// The copy of name that names already holds, else a new one, kept there while there is room.
TXMLName sharedName(QStringView name, QHash<size_t, TXMLName> *names)
{
    if (!names)
        return TXMLName(name);
    const size_t hash = qHash(name);
    const auto found = names->constFind(hash);
    if (found != names->constEnd())
        return *found == name ? *found : TXMLName(name);
    TXMLName copy(name);
    if (names->size() < MaxSharedNames)
        names->insert(hash, copy);
    return copy;
}

} // namespace

QString TrimXML(QStringView text)
{
    return trimmed(text).toString();
}

// ---- names ----

TXMLName::TXMLName(QStringView text)
{
    if (text.isEmpty())
        return;
    if (quint64(text.size()) > std::numeric_limits<quint32>::max())
        throw Exception(QStringLiteral("A name of %1 characters is too long.").arg(text.size()));
    // The characters' room is rounded up to 16 bytes too (see Block): the hashing may read up to
    // 15 bytes beyond the last character.
    const size_t bytes = size_t(text.size()) * sizeof(char16_t);
    void *room = ::operator new(sizeof(Block) + (bytes + 15) / 16 * 16);
    m_block = new (room) Block { { 1 }, quint32(text.size()) };
    std::memcpy(static_cast<void *>(m_block + 1), text.utf16(), bytes);
}

void TXMLName::release() noexcept
{
    if (m_block && m_block->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        m_block->~Block();
        ::operator delete(m_block);
    }
    m_block = nullptr;
}

// ---- values ----

TXMLValue &TXMLValue::operator=(const QString &text)
{
    if (text.isEmpty()) {
        m_block.reset();
        return *this;
    }
    // Longer texts than a QString holds in practice are refused rather than cut.
    if (quint64(text.size()) > LengthMask)
        throw Exception(QStringLiteral("A value of %1 characters is too long.").arg(text.size()));
    const bool wide
        = std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
    const size_t bytes = size_t(text.size()) * (wide ? sizeof(QChar) : 1);
    auto block = std::make_unique_for_overwrite<char[]>(HeaderSize + bytes);
    const quint32 head = quint32(text.size()) | (wide ? WideBit : 0);
    std::memcpy(block.get(), &head, HeaderSize);
    char *out = block.get() + HeaderSize;
    if (wide) {
        std::memcpy(out, text.constData(), bytes);
    } else {
        for (qsizetype i = 0; i < text.size(); ++i)
            out[i] = char(text.at(i).unicode());
    }
    m_block = std::move(block);
    return *this;
}

quint32 TXMLValue::header() const
{
    quint32 head = 0;
    if (m_block)
        std::memcpy(&head, m_block.get(), HeaderSize);
    return head;
}

void TXMLValue::copyFrom(const TXMLValue &other)
{
    if (!other.m_block) {
        m_block.reset();
        return;
    }
    const size_t total = HeaderSize + other.byteCount();
    auto block = std::make_unique_for_overwrite<char[]>(total);
    std::memcpy(block.get(), other.m_block.get(), total);
    m_block = std::move(block);
}

bool TXMLValue::operator==(const TXMLValue &other) const
{
    return header() == other.header()
        && (!m_block || std::memcmp(characters(), other.characters(), byteCount()) == 0);
}

QString TXMLValue::ToString() const
{
    if (!m_block)
        return QString();
    if (!IsWide())
        return QString::fromLatin1(characters(), size());
    QString text(size(), Qt::Uninitialized);
    std::memcpy(text.data(), characters(), byteCount());
    return text;
}

// ---- attribute lists ----

void TXMLAttributeList2::Clear()
{
    if (!m_block)
        return;
    for (quint32 i = 0; i < m_block->count; ++i)
        items()[i].~TXMLAttribute2();
    ::operator delete(m_block);
    m_block = nullptr;
}

size_t TXMLAttributeList2::checked(qsizetype index) const
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("TXMLAttributeList2: index out of range");
    return size_t(index);
}

void TXMLAttributeList2::reallocate(qsizetype capacity)
{
    const qsizetype count = Count();
    if (capacity > qsizetype(std::numeric_limits<quint32>::max()))
        throw std::length_error("TXMLAttributeList2: too many attributes");
    auto *block = static_cast<Block *>(
        ::operator new(sizeof(Block) + size_t(capacity) * sizeof(TXMLAttribute2)));
    block->count = quint32(count);
    block->capacity = quint32(capacity);
    auto *moved
        = reinterpret_cast<TXMLAttribute2 *>(reinterpret_cast<char *>(block) + sizeof(Block));
    for (qsizetype i = 0; i < count; ++i) {
        new (moved + i) TXMLAttribute2(std::move(items()[i]));
        items()[i].~TXMLAttribute2();
    }
    ::operator delete(m_block);
    m_block = block;
}

// ---- nodes ----

TXMLNode2::~TXMLNode2()
{
    // Frees the subtree from a work list instead of by recursion.
    std::vector<std::unique_ptr<TXMLNode2>> pending = Nodes.TakeAll();
    while (!pending.empty()) {
        std::unique_ptr<TXMLNode2> node = std::move(pending.back());
        pending.pop_back();
        for (std::unique_ptr<TXMLNode2> &child : node->Nodes.TakeAll())
            pending.push_back(std::move(child));
    }
}

void TXMLNode2::AddNode(TXMLNode2 *child)
{
    Nodes.Add(child);
    child->ParentNode = this;
}

void TXMLNode2::DeleteNode(TXMLNode2 *child)
{
    Nodes.Extract(child).reset();
}

QString TXMLNode2::Attribute(int index) const
{
    if (index < 0)
        throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return index < Attributes.Count() ? Attributes[index]->Value.ToString() : QString();
}

QString TXMLNode2::Attribute(QStringView name) const
{
    const int index = IndexOfAttribute(name);
    return index < 0 ? QString() : Attributes[index]->Value.ToString();
}

QString TXMLNode2::Attribute(QLatin1StringView name) const
{
    const int index = IndexOfAttribute(name);
    return index < 0 ? QString() : Attributes[index]->Value.ToString();
}

void TXMLNode2::SetAttribute(int index, const QString &value)
{
    if (index >= 0 && index < Attributes.Count())
        Attributes[index]->Value = value;
}

void TXMLNode2::SetAttribute(const QString &name, const QString &value)
{
    const int index = IndexOfAttribute(name);
    if (index >= 0)
        Attributes[index]->Value = value;
    else
        Attributes.Add(TXMLAttribute2(name, value));
}

int TXMLNode2::IndexOfAttribute(QStringView name) const
{
    for (qsizetype i = 0; i < Attributes.Count(); ++i) {
        if (Attributes[i]->Name == name)
            return int(i);
    }
    return -1;
}

int TXMLNode2::IndexOfAttribute(QLatin1StringView name) const
{
    for (qsizetype i = 0; i < Attributes.Count(); ++i) {
        if (Attributes[i]->Name == name)
            return int(i);
    }
    return -1;
}

// ---- reading ----

void ParseAttributes(TXMLNode2 &element, QStringView text, QHash<size_t, TXMLName> *names,
    qsizetype maxAttributes, qsizetype *attributeCount,
    const std::function<void(const QChar *reached)> &progress)
{
    const QStringView s = trimmed(text);
    // Positions of the element's attributes by name once there are many; the views look into
    // the names the attributes hold, which stay where they are while values change.
    QHash<QStringView, qsizetype> indexed;
    // At most one attribute for each "=": one block instead of one for every doubling.
    element.Attributes.Reserve(element.Attributes.Count() + s.count(u'='));
    qsizetype from = 0; // the part of s still to read starts here
    qsizetype read = 0;
    while (from < s.size()) {
        if (progress && ++read % AttributesPerProgress == 0)
            progress(s.data() + from);
        const qsizetype equals = s.indexOf(u'=', from);
        if (equals < 0)
            fail(QStringLiteral("missing = when parsing attributes"));
        const QChar delimiter = equals + 1 < s.size() ? s[equals + 1] : QChar();
        if (delimiter != u'"' && delimiter != u'\'')
            fail(QStringLiteral("missing value delimiter when parsing attributes"));
        const qsizetype closing = s.indexOf(delimiter, equals + 2);
        if (closing < 0)
            fail(QStringLiteral("Expected closing ") + delimiter
                + QStringLiteral(" when parsing attributes"));
        const QStringView name = trimmed(s.sliced(from, equals - from));
        QString value = decodeValue(s.sliced(equals + 2, closing - equals - 2));
        TXMLAttributeList2 &attributes = element.Attributes;
        qsizetype index = -1;
        if (attributes.Count() < IndexedAttributes) {
            index = element.IndexOfAttribute(name);
        } else {
            if (indexed.isEmpty()) {
                // Backwards: the first of a name, the one a search finds, is entered last.
                for (qsizetype i = attributes.Count() - 1; i >= 0; --i)
                    indexed.insert(attributes[i]->Name.View(), i);
            }
            index = indexed.value(name, -1);
        }
        // A name given again sets the value in its place, as SetAttribute does.
        if (index >= 0) {
            attributes[index]->Value = value;
        } else {
            if (attributeCount && ++*attributeCount > maxAttributes && maxAttributes > 0)
                fail(QStringLiteral("more than %1 attributes").arg(maxAttributes));
            attributes.Add(TXMLAttribute2(sharedName(name, names), value));
            if (!indexed.isEmpty()) {
                const qsizetype added = attributes.Count() - 1;
                indexed.insert(attributes[added]->Name.View(), added);
            }
        }
        from = closing + 1;
    }
    element.Attributes.Squeeze();
}

TXMLParser2::TXMLParser2()
    : m_declaration(std::make_unique<TXMLNode2>())
{
}

TXMLParser2::~TXMLParser2() = default;

QString TXMLParser2::Parse()
{
    Attributes.Clear();
    Nodes.Clear();
    Name = TXMLName();
    Text = TXMLValue();
    Position = 1;
    ErrorReason.clear();
    m_elements = 0;
    m_attributes = 0;
    m_names.clear();
    // The shared names stay with the elements that hold them, not with the parser.
    const auto forgetNames = qScopeGuard([this] { m_names.clear(); });
    try {
        const qsizetype first = PosFromOffset(QStringLiteral("<"), XML, 1);
        if (first > 0 && QStringView(XML).sliced(first - 1).startsWith(u"<?xml")) {
            const qsizetype close = PosFromOffset(QStringLiteral("?>"), XML, first);
            if (close == 0) {
                ErrorReason = QStringLiteral("Missing ?> in xml declaration.");
                return ErrorReason;
            }
            Position = close + 2;
            const qsizetype from = first + 5; // 0-based start of the text after "<?xml "
            ParseAttributes(*m_declaration,
                QStringView(XML).sliced(
                    std::min(from, close - 1), std::max<qsizetype>(0, close - 1 - from)),
                nullptr, MaxAttributes, &m_attributes, attributeProgress(XML));
        }
        parseElement();
        return QString();
    } catch (const Exception &e) {
        ErrorReason = e.Message();
        const qsizetype contextStart = Position < 21 ? 1 : Position - 20;
        return e.Message() + QStringLiteral(" near ") + XML.mid(contextStart - 1, 50) + LineEnd
            + QStringLiteral("Error position=") + QString::number(Position) + LineEnd + GetXML();
    }
}

void TXMLParser2::parseElement()
{
    TXMLNode2 *parent = nullptr; // the open element new tags go into; none before the root
    const QStringView xml(XML);
    while (true) {
        Position = PosFromOffset(QStringLiteral("<"), XML, Position);
        if (Position == 0)
            fail(QStringLiteral("Missing <"));
        const qsizetype close = PosFromOffset(QStringLiteral(">"), XML, Position);
        if (close == 0)
            fail(QStringLiteral("Missing >"));
        // Views into the text: only what the element keeps is copied out of it.
        QStringView tag = xml.sliced(Position, close - Position - 1);
        const qsizetype opened = Position; // reported as read: its attributes report beyond it
        Position = close + 1;

        if (tag.startsWith(u'/')) {
            // The end tag's name is not compared: it closes the innermost open element.
            if (!parent)
                fail(QStringLiteral("Unexpected end tag"));
            parent->Nodes.Squeeze(); // complete now
            if (!parent->ParentNode)
                return; // the root closed; what follows is ignored
            parent = parent->ParentNode;
            continue;
        }

        const bool empty = tag.endsWith(u'/');
        if (empty)
            tag = trimmed(tag.chopped(1));
        const qsizetype space = tag.indexOf(u' ');
        const QStringView name = space < 0 ? tag : tag.first(space);
        const QStringView attributeText
            = space < 0 ? QStringView() : trimmed(tag.sliced(space + 1));

        if (Progress && m_elements % 4096 == 0)
            Progress(opened, XML.size());
        if (++m_elements > MaxElements && MaxElements > 0)
            fail(QStringLiteral("more than %1 elements").arg(MaxElements));
        checkLength(name.size());
        TXMLNode2 *element = this;
        if (parent) {
            element = new TXMLNode2(sharedName(name, &m_names));
            element->Document = this;
            parent->AddNode(element);
        } else {
            Name = TXMLName(name);
        }
        element->ParentNode = parent;
        if (!attributeText.isEmpty()) {
            ParseAttributes(*element, attributeText, &m_names, MaxAttributes, &m_attributes,
                attributeProgress(XML));
            for (qsizetype i = 0; i < element->Attributes.Count(); ++i) {
                checkLength(element->Attributes[i]->Name.size());
                checkLength(element->Attributes[i]->Value.size());
            }
        }

        if (empty) {
            if (!parent)
                return; // an empty root is the whole document
            continue;
        }
        parseText(*element);
        parent = element;
    }
}

std::function<void(const QChar *reached)> TXMLParser2::attributeProgress(const QString &text) const
{
    if (!Progress)
        return {};
    return [this, &text](const QChar *reached) {
        Progress(qint64(reached - text.constData()) + 1, text.size());
    };
}

void TXMLParser2::checkLength(qsizetype length) const
{
    if (MaxValueLength > 0 && length > MaxValueLength)
        fail(QStringLiteral("a name, value or text longer than %1 characters").arg(MaxValueLength));
}

void TXMLParser2::parseText(TXMLNode2 &element)
{
    const qsizetype next = PosFromOffset(QStringLiteral("<"), XML, Position);
    if (next == 0)
        fail(QStringLiteral("Expected < when parsing text"));
    if (!QStringView(XML).sliced(next - 1).startsWith(CDataOpen)) {
        QString text = TrimXML(QStringView(XML).sliced(Position - 1, next - Position));
        checkLength(text.size());
        element.Text = std::move(text);
        Position = next;
        return;
    }
    const qsizetype contentStart = next + CDataOpen.size(); // 1-based
    const qsizetype close = PosFromOffset(CDataClose, XML, contentStart);
    if (close == 0)
        fail(QStringLiteral("Expected ]]> when parsing CDATA section"));
    QString text = TrimXML(QStringView(XML).sliced(contentStart - 1, close - contentStart));
    checkLength(text.size());
    element.Text = std::move(text);
    Position = close + CDataClose.size();
}

QString TXMLParser2::LoadFromBytes(const QByteArray &bytes)
{
    // Both encodings agree on the characters of a declaration, so it is read from the 8-bit
    // form first to learn how to read the rest.
    QString text = QString::fromLatin1(bytes);
    const qsizetype first = text.indexOf(u'<');
    if (first >= 0 && QStringView(text).sliced(first).startsWith(u"<?xml")) {
        const qsizetype close = text.indexOf(u"?>", first);
        TXMLNode2 declared;
        if (close > 0) {
            try {
                // The same text the parse gives the declaration (see Parse).
                // Under the same limit: the parse proper refuses a declaration beyond it.
                qsizetype count = 0;
                ParseAttributes(declared,
                    QStringView(text).mid(first + 6, std::max<qsizetype>(0, close - first - 6)),
                    nullptr, MaxAttributes, &count, attributeProgress(text));
            } catch (const Exception &) {
                // The parse proper reports it; what was read before the error still counts.
            }
        }
        if (isUtf8Label(declared.Attribute("encoding"))) {
            // Stateless, so that a sequence cut off at the end counts as an error; a file that
            // is not UTF-8 after all keeps every byte as a Latin-1 character.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
            QString decoded = utf8.decode(bytes);
            if (!utf8.hasError())
                text = std::move(decoded);
        }
    }
    XML = std::move(text);
    LastError = Parse();
    return LastError;
}

void TXMLParser2::LoadFromFile(const QString &fileName)
{
    QByteArray bytes;
    LoadStringFromFile(fileName, bytes);
    LoadFromBytes(bytes);
}

// ---- writing ----

QString TXMLParser2::WrittenVersion() const
{
    const QString version = m_declaration->Attribute("version");
    return version.isEmpty() ? DefaultVersion : version;
}

QString TXMLParser2::WrittenEncoding() const
{
    const QString encoding = m_declaration->Attribute("encoding");
    if (isUtf8Label(encoding))
        return encoding;
    if (needsWideEncoding())
        return QStringLiteral("UTF-8");
    return encoding.isEmpty() ? DefaultEncoding : encoding;
}

bool TXMLParser2::needsWideEncoding() const
{
    const auto wide = [](QStringView s) {
        for (QChar c : s) {
            if (c.unicode() > 0xFF)
                return true;
        }
        return false;
    };
    if (wide(m_declaration->Attribute("version")) || wide(m_declaration->Attribute("encoding")))
        return true;
    std::vector<const TXMLNode2 *> pending { this };
    while (!pending.empty()) {
        const TXMLNode2 *node = pending.back();
        pending.pop_back();
        if (wide(node->Name.View()) || node->Text.IsWide())
            return true;
        for (qsizetype i = 0; i < node->Attributes.Count(); ++i) {
            if (wide(node->Attributes[i]->Name.View()) || node->Attributes[i]->Value.IsWide())
                return true;
        }
        for (qsizetype i = 0; i < node->Nodes.Count(); ++i)
            pending.push_back(node->Nodes[i]);
    }
    return false;
}

void TXMLParser2::append(QStringView piece)
{
    if (m_buffer.size() + piece.size() > m_capacity) {
        // Grows by at least one step, and at least doubles, so long documents are not copied
        // over and over.
        m_capacity += std::max({ piece.size(), GrowthStep, m_capacity });
        m_buffer.reserve(m_capacity);
    }
    m_buffer.append(piece);
}

QString TXMLParser2::GetXML()
{
    m_buffer = QString();
    m_capacity = 0;
    append(QString()); // reserves the first step
    Level = 0;
    append(QStringLiteral("<?xml version=") + quoteValue(WrittenVersion())
        + QStringLiteral(" encoding=") + quoteValue(WrittenEncoding()) + QStringLiteral(" ?>")
        + LineEnd);
    writeNode(*this);
    QString result = std::exchange(m_buffer, QString());
    result.squeeze();
    m_capacity = 0;
    return result;
}

QByteArray TXMLParser2::GetXMLBytes()
{
    const QString text = GetXML();
    return isUtf8Label(WrittenEncoding()) ? text.toUtf8() : text.toLatin1();
}

void TXMLParser2::SaveToFile(const QString &fileName)
{
    SaveStringToFile(fileName, GetXMLBytes());
}

void TXMLParser2::writeStartTag(const TXMLNode2 &element, const TXMLNode2 *parent, bool empty)
{
    append(QString(2 * std::min(Level, MaxIndentLevel), u' '));
    append(u"<");
    if (empty && spacedEmptyTag(element, parent))
        append(u" ");
    append(element.Name.View());
    for (qsizetype i = 0; i < element.Attributes.Count(); ++i) {
        const TXMLAttribute2 &attribute = *element.Attributes[i];
        append(u" ");
        append(attribute.Name.View());
        append(u"=");
        append(quoteValue(attribute.Value.ToString()));
    }
    if (empty) {
        append(u"/>");
        return;
    }
    // "<a/>" would read as an empty element named "a".
    if (element.Attributes.Count() == 0 && element.Name.View().endsWith(u'/'))
        append(u" ");
    append(u">");
    const QString text = element.Text.ToString();
    append(textInCData(element) ? CDataOpen + text + CDataClose : text);
}

void TXMLParser2::writeNode(const TXMLNode2 &root)
{
    // (element, next child to write) for every open element, innermost last.
    std::vector<std::pair<const TXMLNode2 *, qsizetype>> open;
    const auto start = [&](const TXMLNode2 &element, const TXMLNode2 *parent) {
        const bool empty = writtenEmpty(element);
        writeStartTag(element, parent, empty);
        if (!empty) {
            open.emplace_back(&element, 0);
            ++Level;
        }
    };
    start(root, nullptr);
    while (!open.empty()) {
        auto &[element, next] = open.back();
        if (next < element->Nodes.Count()) {
            const TXMLNode2 *child = element->Nodes[next++];
            append(LineEnd);
            start(*child, element);
            continue;
        }
        --Level;
        append(LineEnd);
        append(QString(2 * std::min(Level, MaxIndentLevel), u' '));
        append(u"</");
        append(element->Name.View());
        append(u">");
        open.pop_back();
    }
}

} // namespace qd

namespace qd {

QString TXMLParser2::UnwritableElement() const
{
    const auto blankEdged = [](const QString &s) { return TrimXML(s).size() != s.size(); };
    std::vector<std::pair<const TXMLNode2 *, const TXMLNode2 *>> pending { { this, nullptr } };
    while (!pending.empty()) {
        const auto [element, parent] = pending.back();
        pending.pop_back();
        const QString name = element->Name.ToString();
        const QString text = element->Text.ToString();
        bool fits = !name.contains(u' ') && !name.contains(u'>') && !blankEdged(text)
            && !(text.contains(u'<') && text.contains(CDataClose));
        if (!writtenEmpty(*element)) {
            // A start tag: the name is read as it stands, before any CDATA test of the parent.
            fits = fits && !name.startsWith(u'/')
                && !(parent && parent->Nodes[0] == element && name.startsWith(CDataOpen.mid(1))
                    && !textInCData(*parent));
        }
        for (qsizetype i = 0; i < element->Attributes.Count() && fits; ++i) {
            const QString attribute = element->Attributes[i]->Name.ToString();
            fits = !attribute.contains(u'=') && !attribute.contains(u'>') && !blankEdged(attribute);
        }
        if (!fits)
            return name;
        for (qsizetype i = 0; i < element->Nodes.Count(); ++i)
            pending.emplace_back(element->Nodes[i], element);
    }
    return QString();
}

} // namespace qd
