#pragma once
// Little- and big-endian 16, 32 and 64-bit fields read from and written to bytes, for every
// parser of archive records: ByteOrder::readLE32(p), ByteOrder::writeBE16(p, value), and the
// same at a byte position of a container of bytes (QByteArray, std::string, std::vector):
// readLE16(bytes, at), writeLE32(bytes, at, value). Header-only and free of Qt, so that the
// modules and the stand-alone self-extractor use it too. A field may lie at any address: the
// bytes are assembled one by one (the compiler turns that into one load or store). The callers
// check the bounds.

#include <cstddef>
#include <cstdint>

namespace ByteOrder {

namespace detail {

// Byte i of a field of Size bytes, counted from the least significant one, stands at this index.
constexpr int indexOf(int i, int size, bool little)
{
    return little ? i : size - 1 - i;
}

template <class Value, bool Little> struct Reader
{
    static constexpr int Size = int(sizeof(Value));

    Value operator()(const void *p) const
    {
        const auto *bytes = static_cast<const unsigned char *>(p);
        Value value = 0;
        for (int i = 0; i < Size; ++i)
            value |= Value(Value(bytes[indexOf(i, Size, Little)]) << (8 * i));
        return value;
    }
    template <class Bytes> Value operator()(const Bytes &b, size_t at) const
    {
        return (*this)(b.data() + at);
    }
};

template <class Value, bool Little> struct Writer
{
    static constexpr int Size = int(sizeof(Value));

    void operator()(void *p, Value value) const
    {
        auto *bytes = static_cast<unsigned char *>(p);
        for (int i = 0; i < Size; ++i)
            bytes[indexOf(i, Size, Little)] = static_cast<unsigned char>(value >> (8 * i));
    }
    template <class Bytes> void operator()(Bytes &b, size_t at, Value value) const
    {
        (*this)(b.data() + at, value);
    }
};

} // namespace detail

inline constexpr detail::Reader<uint16_t, true> readLE16{};
inline constexpr detail::Reader<uint32_t, true> readLE32{};
inline constexpr detail::Reader<uint64_t, true> readLE64{};
inline constexpr detail::Reader<uint16_t, false> readBE16{};
inline constexpr detail::Reader<uint32_t, false> readBE32{};
inline constexpr detail::Reader<uint64_t, false> readBE64{};

inline constexpr auto writeLE16 = detail::Writer<uint16_t, true>();
inline constexpr auto writeLE32 = detail::Writer<uint32_t, true>();
inline constexpr auto writeLE64 = detail::Writer<uint64_t, true>();
inline constexpr auto writeBE16 = detail::Writer<uint16_t, false>();
inline constexpr auto writeBE32 = detail::Writer<uint32_t, false>();
inline constexpr auto writeBE64 = detail::Writer<uint64_t, false>();

// Appends value as size little-endian bytes (1 to 8) to a growing container of bytes.
template <class Bytes> void appendLE(Bytes &b, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        b.push_back(static_cast<typename Bytes::value_type>(value >> (8 * i)));
}

} // namespace ByteOrder
