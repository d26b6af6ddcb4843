#pragma once

#include <QtGlobal>

#include <cstdlib>
#include <cstring>
#include <new>

namespace qd {

// The record store's ordered list of record addresses: the few operations of a vector, grown
// and shrunk with realloc. For a list of millions of records the allocator then moves its pages
// instead of copying them and touching a fresh array at every growth, which a vector's
// reallocation does.
class TRecordPointerList {
public:
    TRecordPointerList() = default;
    ~TRecordPointerList() { std::free(m_data); }
    TRecordPointerList(const TRecordPointerList &) = delete;
    TRecordPointerList &operator=(const TRecordPointerList &) = delete;

    using iterator = char **;
    using const_iterator = char *const *;

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    char *&operator[](size_t i) { return m_data[i]; }
    char *operator[](size_t i) const { return m_data[i]; }
    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }

    // std::bad_alloc when the room cannot be had; the list is then unchanged.
    void reserve(size_t n)
    {
        if (n > m_capacity)
            resizeStorage(n);
    }
    void push_back(char *p)
    {
        if (m_size == m_capacity)
            resizeStorage(m_capacity < 8 ? 8 : m_capacity + m_capacity / 2);
        m_data[m_size++] = p;
    }
    void insert(iterator at, char *p)
    {
        const size_t index = static_cast<size_t>(at - m_data);
        push_back(nullptr);
        std::memmove(m_data + index + 1, m_data + index, (m_size - 1 - index) * sizeof(char *));
        m_data[index] = p;
    }
    void erase(iterator at)
    {
        std::memmove(at, at + 1, static_cast<size_t>(end() - at - 1) * sizeof(char *));
        --m_size;
    }
    void clear() { m_size = 0; }
    void shrink_to_fit()
    {
        if (m_size == m_capacity)
            return;
        if (m_size == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
            return;
        }
        resizeStorage(m_size);
    }

private:
    void resizeStorage(size_t n)
    {
        void *grown = std::realloc(m_data, n * sizeof(char *));
        if (!grown)
            throw std::bad_alloc();
        m_data = static_cast<char **>(grown);
        m_capacity = n;
    }

    char **m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace qd
