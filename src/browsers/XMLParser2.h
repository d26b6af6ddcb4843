#pragma once

// A small XML document model for the workspace file: one declaration, nested elements,
// attributes in single or double quotes, element text and CDATA sections. No comments,
// namespaces or general entities; attribute values know "&amp;", "&quot;" and "&gt;" only, so
// that any value can be written and read back. A read never raises: the error comes back as
// one text, with the part read so far left in the document.
//
// Reading and writing walk the tree with explicit stacks, and the nodes free their subtrees the
// same way, so deep nesting never exhausts the call stack.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qd {

class TXMLParser2;

// An attribute value. Text of 8-bit characters (all that a workspace holds but for a name
// in another script) is kept one byte per character, the rest as it is: a large workspace is
// mostly values, and each would otherwise take two bytes for every byte of the file. The
// characters and their count sit in one block of their own, and the value itself is one pointer:
// an element of a large workspace has one or a few values, and this is most of what it holds.
class TXMLValue {
public:
    TXMLValue() = default;
    TXMLValue(const QString &text) { *this = text; }
    TXMLValue(const TXMLValue &other) { copyFrom(other); }
    TXMLValue(TXMLValue &&) noexcept = default;
    TXMLValue &operator=(const TXMLValue &other)
    {
        if (this != &other)
            copyFrom(other);
        return *this;
    }
    TXMLValue &operator=(TXMLValue &&) noexcept = default;
    TXMLValue &operator=(const QString &text);
    QString ToString() const;
    operator QString() const { return ToString(); }
    // The length in characters.
    qsizetype size() const { return qsizetype(header() & LengthMask); }
    bool isEmpty() const { return !m_block; }
    // Whether it holds a character beyond the 8-bit range.
    bool IsWide() const { return (header() & WideBit) != 0; }
    // One text has one form, so equal forms mean equal texts.
    bool operator==(const TXMLValue &other) const;

private:
    // The block: the header (the length, and WideBit for UTF-16), then the characters, Latin-1
    // bytes or UTF-16 units. None for the empty text.
    static constexpr quint32 WideBit = 0x80000000u;
    static constexpr quint32 LengthMask = 0x7fffffffu;
    static constexpr size_t HeaderSize = sizeof(quint32);

    quint32 header() const;
    const char *characters() const { return m_block.get() + HeaderSize; }
    size_t byteCount() const { return size_t(size()) * (IsWide() ? sizeof(QChar) : 1); }
    void copyFrom(const TXMLValue &other);

    std::unique_ptr<char[]> m_block;
};

// The name of an element or attribute. A document's few names repeat in every element, so a
// name is one pointer to a block that all who hold the same name share (counted, freed with its
// last holder): its length and its characters. An element and its attributes thus keep 8 bytes
// for each name, where a QString would take 24; the empty name holds no block.
class TXMLName {
public:
    TXMLName() = default;
    TXMLName(QStringView text);
    TXMLName(const QString &text)
        : TXMLName(QStringView(text))
    {
    }
    TXMLName(const char *text)
        : TXMLName(QString::fromUtf8(text))
    {
    }
    TXMLName(const TXMLName &other) noexcept
        : m_block(other.m_block)
    {
        if (m_block)
            m_block->references.fetch_add(1, std::memory_order_relaxed);
    }
    TXMLName(TXMLName &&other) noexcept
        : m_block(std::exchange(other.m_block, nullptr))
    {
    }
    TXMLName &operator=(TXMLName other) noexcept
    {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~TXMLName() { release(); }

    // The characters, valid while this name (or another holder of the same block) lives.
    QStringView View() const
    {
        return m_block ? QStringView(characters(), qsizetype(m_block->length)) : QStringView();
    }
    QString ToString() const { return View().toString(); }
    qsizetype size() const { return m_block ? qsizetype(m_block->length) : 0; }
    bool isEmpty() const { return !m_block; }
    // Whether two names share one block (and so one copy of their characters).
    bool SharesWith(const TXMLName &other) const { return m_block == other.m_block; }

    friend bool operator==(const TXMLName &a, const TXMLName &b)
    {
        return a.m_block == b.m_block || a.View() == b.View();
    }
    friend bool operator==(const TXMLName &a, QStringView b) { return a.View() == b; }
    friend bool operator==(const TXMLName &a, const QString &b) { return a.View() == b; }
    friend bool operator==(const TXMLName &a, QLatin1StringView b) { return a.View() == b; }
    friend bool operator==(const TXMLName &a, const char *b)
    {
        return a.View() == QString::fromUtf8(b);
    }

private:
    // Sixteen bytes before the characters, as the toolkit's own strings have: its string
    // hashing reads whole 16-byte blocks, which for a short name begin before its first
    // character.
    struct alignas(16) Block {
        std::atomic<quint32> references;
        quint32 length;
    };
    const char16_t *characters() const { return reinterpret_cast<const char16_t *>(m_block + 1); }
    void release() noexcept;

    Block *m_block = nullptr;
};

class TXMLAttribute2 {
public:
    TXMLAttribute2() = default;
    TXMLAttribute2(TXMLName name, const QString &value)
        : Value(value)
        , Name(std::move(name))
    {
    }
    TXMLValue Value;
    TXMLName Name;
};
static_assert(sizeof(TXMLName) == sizeof(void *) && sizeof(TXMLAttribute2) == 2 * sizeof(void *),
    "an attribute is two pointers: its value's block and its name's");

// A list that owns its items: removing, clearing or destroying it frees them. An empty list
// holds no block at all: most elements of a document have no children, and a large document
// has many elements.
template <class T> class TXMLNodeList2 {
public:
    qsizetype Count() const { return m_items ? qsizetype(m_items->size()) : 0; }
    T *operator[](qsizetype index) const { return items().at(size_t(index)).get(); }
    void Add(T *item)
    {
        if (!m_items)
            m_items = std::make_unique<std::vector<std::unique_ptr<T>>>();
        m_items->emplace_back(item);
    }
    qsizetype IndexOf(const T *item) const
    {
        for (qsizetype i = 0; i < Count(); ++i) {
            if ((*m_items)[size_t(i)].get() == item)
                return i;
        }
        return -1;
    }
    // Takes the item out of the list without freeing it; null when it is not there.
    std::unique_ptr<T> Extract(const T *item)
    {
        const qsizetype index = IndexOf(item);
        if (index < 0)
            return nullptr;
        std::unique_ptr<T> taken = std::move((*m_items)[size_t(index)]);
        m_items->erase(m_items->begin() + index);
        return taken;
    }
    // Takes count items from first on out of the list, without freeing them.
    std::vector<std::unique_ptr<T>> ExtractAt(qsizetype first, qsizetype count)
    {
        std::vector<std::unique_ptr<T>> taken;
        if (first < 0 || count <= 0 || first + count > Count())
            return taken;
        const auto begin = m_items->begin() + first;
        taken.assign(std::make_move_iterator(begin), std::make_move_iterator(begin + count));
        m_items->erase(begin, begin + count);
        return taken;
    }
    // Takes the items that pred picks out of the list in one pass, keeping the order of the
    // rest, without freeing them.
    template <class Pred> std::vector<std::unique_ptr<T>> ExtractIf(Pred pred)
    {
        std::vector<std::unique_ptr<T>> taken;
        if (!m_items)
            return taken;
        auto kept = m_items->begin();
        for (auto it = m_items->begin(); it != m_items->end(); ++it) {
            if (pred(static_cast<const T *>(it->get())))
                taken.push_back(std::move(*it));
            else
                *kept++ = std::move(*it);
        }
        m_items->erase(kept, m_items->end());
        return taken;
    }
    std::vector<std::unique_ptr<T>> TakeAll()
    {
        std::vector<std::unique_ptr<T>> taken;
        if (m_items)
            taken = std::move(*m_items);
        m_items.reset();
        return taken;
    }
    void Clear();
    // Gives back the room that growing one by one left unused.
    void Squeeze()
    {
        if (m_items)
            m_items->shrink_to_fit();
    }

private:
    const std::vector<std::unique_ptr<T>> &items() const
    {
        static const std::vector<std::unique_ptr<T>> none;
        return m_items ? *m_items : none;
    }

    std::unique_ptr<std::vector<std::unique_ptr<T>>> m_items;
};

// The attributes of an element, held in one block rather than one allocation each: a large
// document has several for every element. The element itself keeps one pointer for them (the
// count and room sit at the start of the block), no block while it has none. A pointer that
// operator[] gives stays valid until the list changes.
class TXMLAttributeList2 {
public:
    TXMLAttributeList2() = default;
    TXMLAttributeList2(const TXMLAttributeList2 &) = delete;
    TXMLAttributeList2 &operator=(const TXMLAttributeList2 &) = delete;
    ~TXMLAttributeList2() { Clear(); }

    qsizetype Count() const { return m_block ? qsizetype(m_block->count) : 0; }
    // An index outside the list raises std::out_of_range.
    TXMLAttribute2 *operator[](qsizetype index) { return &items()[checked(index)]; }
    const TXMLAttribute2 *operator[](qsizetype index) const { return &items()[checked(index)]; }
    void Add(TXMLAttribute2 attribute)
    {
        const qsizetype count = Count();
        if (count == capacity())
            reallocate(std::max<qsizetype>(1, 2 * count));
        new (items() + count) TXMLAttribute2(std::move(attribute));
        ++m_block->count;
    }
    void Clear();
    void Reserve(qsizetype count)
    {
        if (count > capacity())
            reallocate(count);
    }
    // Gives back the room that growing one by one left unused.
    void Squeeze()
    {
        if (Count() == 0)
            Clear();
        else if (Count() < capacity())
            reallocate(Count());
    }

private:
    struct Block {
        quint32 count;
        quint32 capacity;
    };
    static_assert(sizeof(Block) % alignof(TXMLAttribute2) == 0);

    qsizetype capacity() const { return m_block ? qsizetype(m_block->capacity) : 0; }
    TXMLAttribute2 *items() const
    {
        return reinterpret_cast<TXMLAttribute2 *>(
            reinterpret_cast<char *>(m_block) + sizeof(Block));
    }
    size_t checked(qsizetype index) const;
    // Moves the attributes to a block of room for capacity (at least their count).
    void reallocate(qsizetype capacity);

    Block *m_block = nullptr;
};

class TXMLNode2 {
public:
    TXMLNode2() = default;
    explicit TXMLNode2(TXMLName name)
        : Name(std::move(name))
    {
    }
    TXMLNode2(const TXMLNode2 &) = delete;
    TXMLNode2 &operator=(const TXMLNode2 &) = delete;
    virtual ~TXMLNode2();

    // Takes ownership of child, appends it and makes this its parent.
    void AddNode(TXMLNode2 *child);
    // Removes child and frees it with its subtree; a node that is no child is left alone.
    void DeleteNode(TXMLNode2 *child);

    // The value of the index-th attribute (0-based), empty at or past the end; a negative index
    // raises ERangeError.
    QString Attribute(int index) const;
    // The value of the attribute of that name (exact match), empty when there is none.
    QString Attribute(QStringView name) const;
    QString Attribute(const QString &name) const { return Attribute(QStringView(name)); }
    // A name in ASCII, compared without making a string of it.
    QString Attribute(const char *name) const { return Attribute(QLatin1StringView(name)); }
    QString Attribute(QLatin1StringView name) const;
    // Sets the index-th value; an index outside the list changes nothing.
    void SetAttribute(int index, const QString &value);
    // Sets the named value in its place, or appends the attribute when there is none.
    void SetAttribute(const QString &name, const QString &value);
    void SetAttribute(const char *name, const QString &value)
    {
        SetAttribute(QString::fromUtf8(name), value);
    }
    int IndexOfAttribute(QStringView name) const;
    int IndexOfAttribute(const QString &name) const { return IndexOfAttribute(QStringView(name)); }
    int IndexOfAttribute(QLatin1StringView name) const;

    TXMLName Name;
    // Kept as a value is (most elements of a workspace have none, and it then takes a pointer).
    TXMLValue Text;
    // The document that made this node while reading; null for nodes built by code.
    TXMLParser2 *Document = nullptr;
    TXMLNode2 *ParentNode = nullptr;
    TXMLNodeList2<TXMLNode2> Nodes;
    TXMLAttributeList2 Attributes;
};

template <class T> void TXMLNodeList2<T>::Clear()
{
    // A node frees its own subtree without recursing, so dropping the items one by one is safe.
    std::vector<std::unique_ptr<T>> items = TakeAll();
    items.clear();
}

// The document: itself the root element, with the declaration beside it.
class TXMLParser2 : public TXMLNode2 {
public:
    TXMLParser2();
    ~TXMLParser2() override;

    // Reads the file, in the encoding its declaration names, and parses it into this document;
    // the error text goes to LastError. Only a file that cannot be read raises.
    void LoadFromFile(const QString &fileName);
    // Writes GetXML in the encoding of the written declaration; a file that cannot be written
    // raises, leaving an existing file whole.
    void SaveToFile(const QString &fileName);

    // Decodes the bytes of a document and parses them as LoadFromFile does; returns LastError.
    QString LoadFromBytes(const QByteArray &bytes);
    // The document as the bytes SaveToFile writes.
    QByteArray GetXMLBytes();
    // Parses XML into this document; the result is the error text, empty on success.
    QString Parse();
    // The whole document as text: the declaration and the root element, lines ended by CR LF.
    QString GetXML();

    TXMLNode2 &Declaration() { return *m_declaration; }
    const TXMLNode2 &Declaration() const { return *m_declaration; }
    // The version and encoding GetXML writes: those declared, with their defaults, except that
    // a document holding characters the declared 8-bit encoding cannot carry is written as
    // "UTF-8".
    QString WrittenVersion() const;
    QString WrittenEncoding() const;

    // The name of the first element that would not read back as it is written, or the empty
    // text. Elements read from a document always do, except a few names only a broken document
    // leaves behind; elements built by code must not have names with spaces or ">", nor text
    // with blanks around it.
    QString UnwritableElement() const;

    // Limits of a read, 0 for none: a document with more elements or attributes (the
    // declaration's among them), or an attribute value or element text longer than this, is
    // refused with LastError.
    qsizetype MaxElements = 0;
    qsizetype MaxAttributes = 0;
    qsizetype MaxValueLength = 0;
    // Called now and then during a parse with the characters read and the text's length (every
    // few thousand elements, and every AttributesPerProgress attributes within one tag); an
    // exception it raises that is no Exception ends the parse and leaves it (a cancel).
    std::function<void(qint64 done, qint64 total)> Progress;
    // The error of the last read alone, without the context LastError adds; empty when it
    // parsed.
    QString ErrorReason;

    // The text parsed last; the 1-based cursor into it.
    QString XML;
    qsizetype Position = 1;
    // The error text of the last read, empty when it parsed.
    QString LastError;
    // The indentation depth while writing.
    int Level = 0;

private:
    void parseElement();
    void parseText(TXMLNode2 &element);
    void checkLength(qsizetype length) const;
    // Progress for ParseAttributes over a part of XML; none without a Progress.
    std::function<void(const QChar *reached)> attributeProgress(const QString &text) const;
    void writeNode(const TXMLNode2 &element);
    void writeStartTag(const TXMLNode2 &element, const TXMLNode2 *parent, bool empty);
    void append(QStringView piece);
    bool needsWideEncoding() const;

    std::unique_ptr<TXMLNode2> m_declaration;
    // The element and attribute names of the parse under way, by hash: the same few names
    // repeat throughout a document, and each element shares their one copy.
    QHash<size_t, TXMLName> m_names;
    QString m_buffer;
    qsizetype m_capacity = 0;
    qsizetype m_elements = 0;
    qsizetype m_attributes = 0;
};

// Attribute parsing of a tag or declaration: "name='value'" pairs, values decoded. Raises
// Exception with the parse message. Shared with the declaration sniffing of a read. names, when
// given, shares the copies of names met before (see TXMLParser2). attributeCount, when given,
// counts the attributes added; one beyond maxAttributes (unless 0) raises. progress, when given,
// is called every AttributesPerProgress attributes with the place in text read so far, so that
// one tag of very many attributes can be followed and cancelled as a read of many tags is.
constexpr qsizetype AttributesPerProgress = 1024;
void ParseAttributes(TXMLNode2 &element, QStringView text, QHash<size_t, TXMLName> *names = nullptr,
    qsizetype maxAttributes = 0, qsizetype *attributeCount = nullptr,
    const std::function<void(const QChar *reached)> &progress = {});

// The text without leading and trailing characters up to and including the space: line ends,
// tabs and other control characters, as the document's reader trims.
QString TrimXML(QStringView text);

} // namespace qd
