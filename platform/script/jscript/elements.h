#pragma once
// The elements of an array: one flat run of values grown with realloc, as scripts build
// arrays by appending. Growing keeps the run where it is when the allocator can extend it
// (nothing copied, and memory the allocator kept from an earlier array is used again
// instead of being handed back to the system and faulted in anew).
//
// A Variant holds a number, text or a shared pointer, none of which points into the
// variant itself, so a run of them is moved by moving its bytes.

#include "platform/base/variant.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace vmo::script::js {

class ElementVector {
public:
    ElementVector() = default;
    ElementVector(const ElementVector& o) { append(o.begin(), o.end()); }
    ElementVector(ElementVector&& o) noexcept { swap(o); }
    ElementVector& operator=(const ElementVector& o)
    {
        if (this != &o) {
            ElementVector copy(o);
            swap(copy);
        }
        return *this;
    }
    ElementVector& operator=(ElementVector&& o) noexcept
    {
        ElementVector old(std::move(o));
        swap(old);
        return *this;
    }
    ElementVector& operator=(std::vector<Variant>&& items)
    {
        ElementVector fresh;
        fresh.reserve(items.size());
        for (Variant& v : items)
            fresh.push_back(std::move(v));
        items.clear();
        swap(fresh);
        return *this;
    }
    ~ElementVector()
    {
        destroy(m_data, m_data + m_size);
        std::free(m_data);
    }
    operator std::vector<Variant>() const { return std::vector<Variant>(begin(), end()); }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Variant* data() { return m_data; }
    const Variant* data() const { return m_data; }
    Variant* begin() { return m_data; }
    Variant* end() { return m_data + m_size; }
    const Variant* begin() const { return m_data; }
    const Variant* end() const { return m_data + m_size; }
    Variant& operator[](size_t i) { return m_data[i]; }
    const Variant& operator[](size_t i) const { return m_data[i]; }
    Variant& front() { return m_data[0]; }
    Variant& back() { return m_data[m_size - 1]; }

    void reserve(size_t n)
    {
        if (n > m_capacity)
            reallocate(n);
    }
    void resize(size_t n)
    {
        if (n <= m_size) {
            truncate(n);
            return;
        }
        if (n > m_capacity)
            reallocate(std::max(n, 2 * m_capacity));
        for (size_t i = m_size; i < n; ++i)
            new (&m_data[i]) Variant();
        m_size = n;
    }
    void push_back(Variant v)
    {
        if (m_size == m_capacity)
            reallocate(std::max<size_t>(4, 2 * m_capacity));
        new (&m_data[m_size]) Variant(std::move(v));
        ++m_size;
    }
    void pop_back() { truncate(m_size - 1); }
    void clear() { truncate(0); }
    void assign(const Variant* first, const Variant* last)
    {
        ElementVector fresh;
        fresh.append(first, last);
        swap(fresh);
    }
    // Copies of [first, last) before pos; the range may lie in this array.
    void insert(Variant* pos, const Variant* first, const Variant* last)
    {
        if (first == last)
            return;
        const size_t at = size_t(pos - m_data);
        ElementVector items;
        items.append(first, last); // copied before anything moves
        const size_t n = items.m_size;
        if (m_size + n > m_capacity)
            reallocate(std::max(m_size + n, 2 * m_capacity));
        std::memmove(static_cast<void*>(m_data + at + n), static_cast<const void*>(m_data + at), (m_size - at) * sizeof(Variant));
        std::memcpy(static_cast<void*>(m_data + at), static_cast<const void*>(items.m_data), n * sizeof(Variant));
        items.m_size = 0; // moved into this array
        m_size += n;
    }
    void erase(Variant* first, Variant* last)
    {
        const size_t from = size_t(first - m_data), n = size_t(last - first);
        if (n == 0)
            return;
        ElementVector removed = takeOut(from, n);
        std::memmove(static_cast<void*>(first), static_cast<const void*>(last), (m_size - from - n) * sizeof(Variant));
        m_size -= n;
    }
    void erase(Variant* pos) { erase(pos, pos + 1); }

    void swap(ElementVector& o) noexcept
    {
        std::swap(m_data, o.m_data);
        std::swap(m_size, o.m_size);
        std::swap(m_capacity, o.m_capacity);
    }

private:
    void append(const Variant* first, const Variant* last)
    {
        reserve(m_size + size_t(last - first));
        for (; first != last; ++first) {
            new (&m_data[m_size]) Variant(*first);
            ++m_size;
        }
    }
    void reallocate(size_t capacity)
    {
        void* p = std::realloc(static_cast<void*>(m_data), capacity * sizeof(Variant));
        if (!p)
            throw std::bad_alloc();
        m_data = static_cast<Variant*>(p);
        m_capacity = capacity;
    }
    // The removed values are freed after the array is whole again: freeing one may release
    // objects that look at this array.
    void truncate(size_t n)
    {
        if (n >= m_size)
            return;
        if (n + 1 == m_size) {
            const Variant last = std::move(m_data[n]);
            m_data[n].~Variant();
            m_size = n;
            return;
        }
        ElementVector removed = takeOut(n, m_size - n);
        m_size = n;
    }
    // The values [from, from + n) moved into an array of their own; their places are left
    // as raw bytes for the caller to fill or drop.
    ElementVector takeOut(size_t from, size_t n)
    {
        ElementVector out;
        out.reallocate(n);
        std::memcpy(static_cast<void*>(out.m_data), static_cast<const void*>(m_data + from), n * sizeof(Variant));
        out.m_size = n;
        return out;
    }
    static void destroy(Variant* first, Variant* last)
    {
        for (; first != last; ++first)
            first->~Variant();
    }

    Variant* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace vmo::script::js
