#pragma once

// A list with its storage inside: it never allocates, and a push beyond its capacity is refused.
// For the audio thread's working lists.
template <class T, int Capacity>
class FixedList {
public:
    static constexpr int kCapacity = Capacity;

    int size() const { return count; }
    bool empty() const { return count == 0; }
    bool full() const { return count == Capacity; }
    void clear() { count = 0; }
    // False (and nothing stored) when the list is full.
    bool push(const T& item) {
        if (count == Capacity)
            return false;
        items[count++] = item;
        return true;
    }
    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }
    // Removes every item for which keep() is false; the others keep their order.
    template <class Keep>
    void retain(Keep keep) {
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (keep(items[i]))
                items[kept++] = items[i];
        count = kept;
    }

private:
    T items[Capacity] = {};
    int count = 0;
};
