// Blowfish in codebook mode: deciphers the ".bfe" data files and protects the high-score files.
// A block's two halves are read little-endian (bytes 0-3 and 4-7); every stored file relies on it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

class BlowfishCipher {
  public:
    // Allocates the tables only; SetKey fills them.
    BlowfishCipher();
    ~BlowfishCipher();
    BlowfishCipher(const BlowfishCipher&) = delete;
    BlowfishCipher& operator=(const BlowfishCipher&) = delete;

    // Restarts from the standard tables and mixes in the key (bytes taken as unsigned).
    // Throws std::invalid_argument for a null key or a length below 1.
    void SetKey(const char* key, int length);

    void EncipherBlock(std::uint32_t& left, std::uint32_t& right) const;
    void DecipherBlock(std::uint32_t& left, std::uint32_t& right) const;

    // Enciphers length bytes and returns length rounded up to a multiple of 8; the last partial
    // block is padded with zero bytes. out must hold the padded length; in is read only up to
    // length. in == out is allowed (then the buffer must hold the padded length). A length whose
    // padded form does not fit in 32 bits throws std::length_error.
    std::uint32_t Encode(const std::uint8_t* in, std::uint8_t* out, std::uint32_t length) const;

    // Deciphers ceil(length / 8) whole blocks; in and out must both hold them. in == out is
    // allowed. The padding is left in place: the caller knows the true length.
    void Decode(const std::uint8_t* in, std::uint8_t* out, std::uint32_t length) const;

  private:
    friend class BlowfishSession;

    std::uint32_t Round(std::uint32_t x) const;

    std::unique_ptr<std::uint32_t[]> p_;  // 18 subkeys
    std::unique_ptr<std::uint32_t[]> s_;  // four boxes of 256 words, one after the other
    std::mutex mutex_;
};

// The one cipher of the program, shared by the loading thread, the dialog workers and the
// high-score client. Users that can run on more than one thread go through BlowfishSession.
extern BlowfishCipher TheBlowfish;

// One "set the key, run the blocks of one file" unit: holds the cipher's lock for its lifetime,
// so no other user's key can slip in between. Do not open a second session on the same cipher
// from the same thread while one is alive.
class BlowfishSession {
  public:
    BlowfishSession(BlowfishCipher& cipher, const char* key, int length);
    BlowfishSession(const BlowfishSession&) = delete;
    BlowfishSession& operator=(const BlowfishSession&) = delete;

    std::uint32_t Encode(const std::uint8_t* in, std::uint8_t* out, std::uint32_t length) {
        return cipher_.Encode(in, out, length);
    }
    void Decode(const std::uint8_t* in, std::uint8_t* out, std::uint32_t length) {
        cipher_.Decode(in, out, length);
    }

  private:
    std::lock_guard<std::mutex> lock_;
    BlowfishCipher& cipher_;
};
