#pragma once

// A checked reader over bytes from outside: numbers of either byte order and a bit stream, most
// significant bit of each byte first. Nothing is ever read past the end: bytes and bits there read as 0,
// and overrun() tells that it happened.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavro {

class ByteReader {
  public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

    std::size_t size() const { return data_.size(); }
    // The next byte a byte read takes.
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    // A read went past the end.
    bool overrun() const { return overrun_; }

    // Moves to a byte offset (the end, for an offset past it) and forgets any buffered bits.
    void Seek(std::size_t offset) {
        if (offset > data_.size()) {
            offset = data_.size();
            overrun_ = true;
        }
        pos_ = offset;
        acc_ = 0;
        count_ = 0;
    }
    void Skip(std::size_t count) { Seek(count > remaining() ? data_.size() + 1 : pos_ + count); }

    uint8_t u8() {
        if (pos_ >= data_.size()) {
            overrun_ = true;
            return 0;
        }
        return data_[pos_++];
    }
    uint16_t u16le() {
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint16_t u16be() {
        const uint16_t hi = u8();
        return static_cast<uint16_t>((hi << 8) | u8());
    }
    int16_t s16le() { return static_cast<int16_t>(u16le()); }
    uint32_t u32le() {
        const uint32_t lo = u16le();
        return lo | (static_cast<uint32_t>(u16le()) << 16);
    }

    // Bits continue from the current byte position; byte reads after bit reads are not meant to be mixed
    // (a Seek starts over on a byte boundary).

    // The next n bits (0-32) as an unsigned number, first bit highest.
    uint32_t bits(int n) {
        if (n <= 0) return 0;
        const uint32_t v = peekBits(n);
        skipBits(n);
        return v;
    }
    uint32_t bit() { return bits(1); }
    // The next n bits (1-32) without taking them.
    uint32_t peekBits(int n) {
        if (count_ < n) Refill();
        return static_cast<uint32_t>(acc_ >> (64 - n));
    }
    // Takes n bits (0-32) that peekBits has made available.
    void skipBits(int n) {
        acc_ <<= n;
        count_ -= n;
    }
    // Takes 1 bits up to and including the next 0 bit; returns how many 1 bits there were. The zeros past
    // the end always stop it.
    uint32_t ones() {
        uint32_t total = 0;
        for (;;) {
            if (count_ < 33) Refill();
            const int run = std::countl_one(acc_);
            if (run < 32) {
                skipBits(run + 1);
                return total + static_cast<uint32_t>(run);
            }
            skipBits(32);
            // The count only has to tell long prefixes from short ones.
            total = total > 0x7FFFFFFFu ? total : total + 32;
        }
    }

  private:
    // Tops the bit buffer up to at least 57 bits; past the end it fills with 0 bits.
    void Refill() {
        if (data_.size() - pos_ >= 8) {
            // Eight bytes, first one highest (compilers make this one load and a byte swap).
            const uint8_t* p = data_.data() + pos_;
            const uint64_t word = uint64_t{p[0]} << 56 | uint64_t{p[1]} << 48 | uint64_t{p[2]} << 40 |
                                  uint64_t{p[3]} << 32 | uint64_t{p[4]} << 24 | uint64_t{p[5]} << 16 |
                                  uint64_t{p[6]} << 8 | uint64_t{p[7]};
            // Bits of the partly taken byte come in again with that byte: the same bits at the same place.
            acc_ |= word >> count_;
            const int taken = (64 - count_) >> 3;
            pos_ += static_cast<std::size_t>(taken);
            count_ += taken * 8;
            return;
        }
        while (count_ <= 56) {
            if (pos_ < data_.size()) {
                acc_ |= static_cast<uint64_t>(data_[pos_++]) << (56 - count_);
            } else {
                overrun_ = true;
            }
            count_ += 8;
        }
    }

    std::span<const uint8_t> data_;
    std::size_t pos_ = 0;
    uint64_t acc_ = 0;  // the next bit is bit 63
    int count_ = 0;     // bits of acc_ that are valid
    bool overrun_ = false;
};

}  // namespace tavro
