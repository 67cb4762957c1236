#pragma once

// Turns a fuzzer's bytes into typed values, front to back; once the bytes run out every read gives zero or empty.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    /// Reads from the `size` bytes at `data`.
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    /// The next value of type T (an integer or a real), made of the next sizeof(T) bytes (zero where they run out).
    template <typename T> T take() {
        T value{};
        const size_t count = std::min(sizeof(T), size_ - offset_);
        std::memcpy(&value, data_ + offset_, count);
        offset_ += count;
        return value;
    }
    /// A truth value from the next byte's lowest bit.
    bool takeBool() { return (take<uint8_t>() & 1) != 0; }
    /// Up to the next NUL byte (or the end), the NUL skipped.
    QByteArray takeField() {
        const size_t start = offset_;
        while (offset_ < size_ && data_[offset_] != 0)
            ++offset_;
        const QByteArray field(reinterpret_cast<const char*>(data_ + start), qsizetype(offset_ - start));
        if (offset_ < size_)
            ++offset_;
        return field;
    }
    /// The same, read as UTF-8.
    QString takeText() { return QString::fromUtf8(takeField()); }
    /// Everything not read yet.
    QByteArray rest() {
        const QByteArray all(reinterpret_cast<const char*>(data_ + offset_), qsizetype(size_ - offset_));
        offset_ = size_;
        return all;
    }
    /// True once every byte was read.
    bool empty() const { return offset_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};
