/*
 * Produces the Salsa20 key stream that masks protected values. state_ holds the 16-word input
 * block: constants, key, nonce and a 64-bit block counter. updateState runs the rounds over a copy
 * of it to make 64 key-stream bytes, then advances the counter. xor_ uses those bytes one at a
 * time across calls, so each call carries on the same stream. setIV resets the counter and the
 * position; setKey alone leaves them as they are.
 */
#include "core/kdb4/Salsa20RandomStream.h"

#include "core/stream/ByteOrder.h"
#include "platform/Digest.h"

namespace corvane {
namespace {

// The counts used are 7, 9, 13 and 18, never 0 or 32, so both shifts stay defined.
constexpr uint32_t rotl(uint32_t value, int count) { return (value << count) | (value >> (32 - count)); }

uint32_t uint8To32Little(const uint8_t* p, size_t offset) { return loadLE32(p + offset); }

// "expand 32-byte k"
constexpr uint32_t kSigma[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

}  // namespace

// Hashing turns a key of any length into the 32 bytes Salsa20 needs; the nonce is always the fixed
// kIV.
Salsa20RandomStream::Salsa20RandomStream(std::span<const uint8_t> key) {
  platform::Sha256Digest hashed = platform::Digest::sha256(key);
  setKey(hashed.data());
  setIV(kIV.data());
}

Salsa20RandomStream::Salsa20RandomStream(const uint8_t* key32, const uint8_t* iv8) {
  setKey(key32);
  setIV(iv8);
}

// Key words take positions 1 to 4 and 11 to 14, and the constants take the diagonal 0, 5, 10 and
// 15, as the Salsa20 layout requires.
void Salsa20RandomStream::setKey(const uint8_t* key) {
  state_[1] = uint8To32Little(key, 0);
  state_[2] = uint8To32Little(key, 4);
  state_[3] = uint8To32Little(key, 8);
  state_[4] = uint8To32Little(key, 12);
  state_[11] = uint8To32Little(key, 16);
  state_[12] = uint8To32Little(key, 20);
  state_[13] = uint8To32Little(key, 24);
  state_[14] = uint8To32Little(key, 28);
  state_[0] = kSigma[0];
  state_[5] = kSigma[1];
  state_[10] = kSigma[2];
  state_[15] = kSigma[3];
}

// The nonce fills words 6 and 7, and the block counter in words 8 and 9 restarts at zero. index_
// of 0 makes the next xor_ generate a new block.
void Salsa20RandomStream::setIV(const uint8_t* iv) {
  state_[6] = uint8To32Little(iv, 0);
  state_[7] = uint8To32Little(iv, 4);
  state_[8] = 0;
  state_[9] = 0;
  index_ = 0;
}

void Salsa20RandomStream::updateState() {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = state_[i];
  // Ten double rounds, each a column round and a row round, give the 20 rounds of Salsa20/20.
  for (int round = 0; round < 10; ++round) {
    // Column round.
    x[4] ^= rotl(x[0] + x[12], 7);
    x[8] ^= rotl(x[4] + x[0], 9);
    x[12] ^= rotl(x[8] + x[4], 13);
    x[0] ^= rotl(x[12] + x[8], 18);
    x[9] ^= rotl(x[5] + x[1], 7);
    x[13] ^= rotl(x[9] + x[5], 9);
    x[1] ^= rotl(x[13] + x[9], 13);
    x[5] ^= rotl(x[1] + x[13], 18);
    x[14] ^= rotl(x[10] + x[6], 7);
    x[2] ^= rotl(x[14] + x[10], 9);
    x[6] ^= rotl(x[2] + x[14], 13);
    x[10] ^= rotl(x[6] + x[2], 18);
    x[3] ^= rotl(x[15] + x[11], 7);
    x[7] ^= rotl(x[3] + x[15], 9);
    x[11] ^= rotl(x[7] + x[3], 13);
    x[15] ^= rotl(x[11] + x[7], 18);
    // Row round.
    x[1] ^= rotl(x[0] + x[3], 7);
    x[2] ^= rotl(x[1] + x[0], 9);
    x[3] ^= rotl(x[2] + x[1], 13);
    x[0] ^= rotl(x[3] + x[2], 18);
    x[6] ^= rotl(x[5] + x[4], 7);
    x[7] ^= rotl(x[6] + x[5], 9);
    x[4] ^= rotl(x[7] + x[6], 13);
    x[5] ^= rotl(x[4] + x[7], 18);
    x[11] ^= rotl(x[10] + x[9], 7);
    x[8] ^= rotl(x[11] + x[10], 9);
    x[9] ^= rotl(x[8] + x[11], 13);
    x[10] ^= rotl(x[9] + x[8], 18);
    x[12] ^= rotl(x[15] + x[14], 7);
    x[13] ^= rotl(x[12] + x[15], 9);
    x[14] ^= rotl(x[13] + x[12], 13);
    x[15] ^= rotl(x[14] + x[13], 18);
  }
  // Adding the input words back in is what makes the block function one-way. Each sum is stored as
  // 4 little-endian bytes.
  for (int i = 0; i < 16; ++i) {
    uint32_t word = x[i] + state_[i];
    keyStream_[4 * i] = static_cast<uint8_t>(word);
    keyStream_[4 * i + 1] = static_cast<uint8_t>(word >> 8);
    keyStream_[4 * i + 2] = static_cast<uint8_t>(word >> 16);
    keyStream_[4 * i + 3] = static_cast<uint8_t>(word >> 24);
  }
  // Words 8 (low) and 9 (high) form one 64-bit counter: when word 8 wraps from 0xFFFFFFFF to 0,
  // word 9 goes up by one.
  if (++state_[8] == 0) ++state_[9];
}

void Salsa20RandomStream::xor_(std::span<uint8_t> data) {
  for (uint8_t& byte : data) {
    // A block is generated only when the position has wrapped to 0, which is once every 64 bytes
    // and on the first byte after setIV.
    if (index_ == 0) updateState();
    byte ^= keyStream_[index_];
    // The mask wraps the position from 63 back to 0.
    index_ = (index_ + 1) & 63;
  }
}

}  // namespace corvane
