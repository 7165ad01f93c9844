/*
 * Picks once, at construction, between the processor's AES instructions and a Cryptor. On the
 * instruction path the 32-byte key is expanded into fifteen round keys held in the object, and
 * each encrypt call runs them over both blocks. The Cryptor is built in either case, so
 * forceCryptor can switch over later. The round keys are wiped on destruction.
 */
#include "platform/AesTransform.h"

#include <openssl/crypto.h>

#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CORVANE_HAVE_AESNI 1
#endif

namespace corvane::platform {

#ifdef CORVANE_HAVE_AESNI
namespace {

// AES-256 key expansion with the key-generation assist instruction.
__attribute__((target("aes,sse2"))) inline __m128i expandEven(__m128i previous, __m128i assist) {
  // Broadcasts word 3 of the assist result to all lanes. The three shift-and-xor steps turn the
  // previous words w0..w3 into w0, w0^w1, w0^w1^w2 and w0^w1^w2^w3, and xoring in the assist
  // completes the next key.
  assist = _mm_shuffle_epi32(assist, 0xFF);
  previous = _mm_xor_si128(previous, _mm_slli_si128(previous, 4));
  previous = _mm_xor_si128(previous, _mm_slli_si128(previous, 4));
  previous = _mm_xor_si128(previous, _mm_slli_si128(previous, 4));
  return _mm_xor_si128(previous, assist);
}

__attribute__((target("aes,sse2"))) inline __m128i expandOdd(__m128i previous, __m128i evenKey) {
  // The odd keys of AES-256 take SubWord of the last word without rotation or round constant,
  // hence constant 0 and lane 2.
  __m128i assist = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(evenKey, 0x00), 0xAA);
  previous = _mm_xor_si128(previous, _mm_slli_si128(previous, 4));
  previous = _mm_xor_si128(previous, _mm_slli_si128(previous, 4));
  previous = _mm_xor_si128(previous, _mm_slli_si128(previous, 4));
  return _mm_xor_si128(previous, assist);
}

__attribute__((target("aes,sse2"))) void expandKey(const uint8_t* key, uint8_t* out) {
  __m128i k[15];
  k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
  k[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 16));
// Each step makes an even key from the two keys before it, with round constants 0x01 to 0x20 in
// turn, then the odd key after it; k[14] is made separately because no odd key follows it.
#define CORVANE_EXPAND(i, rcon)                                                 \
  k[i] = expandEven(k[i - 2], _mm_aeskeygenassist_si128(k[i - 1], rcon));       \
  if ((i) + 1 < 15) k[(i) + 1] = expandOdd(k[i - 1], k[i]);
  CORVANE_EXPAND(2, 0x01)
  CORVANE_EXPAND(4, 0x02)
  CORVANE_EXPAND(6, 0x04)
  CORVANE_EXPAND(8, 0x08)
  CORVANE_EXPAND(10, 0x10)
  CORVANE_EXPAND(12, 0x20)
  k[14] = expandEven(k[12], _mm_aeskeygenassist_si128(k[13], 0x40));
#undef CORVANE_EXPAND
  // These are aligned stores, so out must be 16-byte aligned, which alignas on roundKeys_ ensures.
  for (int i = 0; i < 15; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(out + 16 * i), k[i]);
  OPENSSL_cleanse(k, sizeof k);
}

// Both blocks through all 14 rounds side by side, `times` times.
__attribute__((target("aes,sse2"))) void encryptTwoBlocks(const uint8_t* roundKeys, uint8_t* data, uint64_t times) {
  __m128i k[15];
  for (int i = 0; i < 15; ++i) k[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys + 16 * i));
  // Data uses unaligned loads, so the caller's buffer needs no alignment.
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
  for (uint64_t t = 0; t < times; ++t) {
    a = _mm_xor_si128(a, k[0]);
    b = _mm_xor_si128(b, k[0]);
    for (int r = 1; r < 14; ++r) {
      a = _mm_aesenc_si128(a, k[r]);
      b = _mm_aesenc_si128(b, k[r]);
    }
    a = _mm_aesenclast_si128(a, k[14]);
    b = _mm_aesenclast_si128(b, k[14]);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(data), a);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(data + 16), b);
  // The round keys may have been spilled to the stack.
  OPENSSL_cleanse(k, sizeof k);
}

bool processorHasAes() {
  // Checked at run time, so a build containing these instructions still runs on a processor
  // without them.
  __builtin_cpu_init();
  return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
}

}  // namespace
#endif

AesTransform::AesTransform(const uint8_t* key32)
    : hardware_(false), cryptor_(Cryptor::Operation::Encrypt, Cryptor::Mode::EcbNoPadding, key32, nullptr) {
#ifdef CORVANE_HAVE_AESNI
  if (processorHasAes()) {
    expandKey(key32, roundKeys_.data());
    hardware_ = true;
  }
#endif
}

// The round keys are the key itself, expanded: wiped so the compiler cannot drop the stores.
AesTransform::~AesTransform() { OPENSSL_cleanse(roundKeys_.data(), roundKeys_.size()); }

void AesTransform::encrypt(uint8_t* data, uint64_t times) {
#ifdef CORVANE_HAVE_AESNI
  if (hardware_) {
    encryptTwoBlocks(roundKeys_.data(), data, times);
    return;
  }
#endif
  for (uint64_t i = 0; i < times; ++i) {
    // A failed update throws; the instruction path has no failure case.
    if (!cryptor_.processInPlace(data, 32)) throw std::runtime_error("AES encryption failed");
  }
}

}  // namespace corvane::platform
