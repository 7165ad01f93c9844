/*
 * Produces the NTLM header values for a connection. The first value is a fixed negotiate message.
 * Once takeChallenge() has parsed the server's challenge message, the next is an authenticate
 * message built from a key derived from the password. state_ links the two calls:
 * makeAuthorization() picks the message from it and moves it on, and takeChallenge() uses it to
 * tell a new challenge apart from a refusal of credentials already sent.
 */
#include "http/NtlmAuthentication.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/Base64.h"
#include "platform/SecretAllocator.h"
#include "platform/Random.h"

namespace corvane {

namespace {

// Opens every message; parseChallengeMessage rejects input that does not start with it.
constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr uint32_t kNegotiateUnicode = 0x00000001;
constexpr uint32_t kRequestTarget = 0x00000004;
constexpr uint32_t kNegotiateNtlm = 0x00000200;
constexpr uint32_t kNegotiateAlwaysSign = 0x00008000;
constexpr uint32_t kNegotiateExtendedSessionSecurity = 0x00080000;
constexpr uint32_t kNegotiateTargetInfo = 0x00800000;
// kNegotiateTargetInfo is never sent; it is only tested in the server's flags.
constexpr uint32_t kNegotiateFlags =
    kNegotiateUnicode | kRequestTarget | kNegotiateNtlm | kNegotiateAlwaysSign | kNegotiateExtendedSessionSecurity;
constexpr uint16_t kAvTimestamp = 7;
constexpr uint16_t kAvEol = 0;
// Seconds between 1601-01-01 (the epoch of Windows file times) and 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 11644473600ULL;

// Little-endian writers: put16(0x1234) appends 0x34 and then 0x12.
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The readers check no bounds; callers test the length first.
uint16_t get16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t get32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// UTF-8 to UTF-16LE; a malformed sequence becomes U+FFFD.
std::vector<uint8_t> utf16le(std::string_view text) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < text.size()) {
    uint8_t lead = static_cast<uint8_t>(text[i]);
    // The lead byte sets how many continuation bytes follow. 0xC3 >> 5 is 6, so "é" (C3 A9) takes
    // one more, giving (0x03 << 6) | 0x29 = 0xE9, written E9 00. A stray continuation byte, or a
    // byte of 0xF8 or above, gives -1.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    uint32_t c = 0xFFFD;
    // On a bad or cut-off sequence only the lead byte is consumed, so the bytes after it are read
    // again as new characters.
    size_t consumed = 1;
    if (extra == 0) {
      c = lead;
    } else if (extra > 0 && i + static_cast<size_t>(extra) < text.size()) {
      c = lead & (0x3F >> extra);
      bool ok = true;
      for (int k = 1; k <= extra; ++k) {
        uint8_t next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
        ok = ok && (next & 0xC0) == 0x80;
        c = (c << 6) | (next & 0x3F);
      }
      if (ok && c <= 0x10FFFF) {
        consumed = static_cast<size_t>(extra) + 1;
      } else {
        c = 0xFFFD;
      }
    }
    i += consumed;
    // Above the basic plane a surrogate pair is written: U+1F600 becomes 0xD83D followed by
    // 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      put16(out, static_cast<uint16_t>(0xD800 + (c >> 10)));
      put16(out, static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      put16(out, static_cast<uint16_t>(c));
    }
  }
  return out;
}

// Changes only the letters a to z; every other byte, UTF-8 included, passes through unchanged.
std::string asciiUppercase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// MD4 lives in OpenSSL's legacy provider, loaded into a library context of
// its own so that the rest of the process keeps the default algorithms.
class Md4 {
 public:
  // Built once, on first use. If any step of construction failed, md_ stays null and every
  // digest() returns false.
  static const Md4& instance() {
    static Md4 md4;
    return md4;
  }
  bool digest(std::span<const uint8_t> data, std::array<uint8_t, 16>& out) const {
    if (md_ == nullptr) return false;
    unsigned int length = 0;
    return EVP_Digest(data.data(), data.size(), out.data(), &length, md_, nullptr) == 1 && length == 16;
  }
  ~Md4() {
    EVP_MD_free(md_);
    if (legacy_) OSSL_PROVIDER_unload(legacy_);
    if (base_) OSSL_PROVIDER_unload(base_);
    OSSL_LIB_CTX_free(context_);
  }

 private:
  // Load results are not checked here; only md_ is tested later, and a failed fetch leaves it
  // null.
  Md4() {
    context_ = OSSL_LIB_CTX_new();
    if (context_ == nullptr) return;
    legacy_ = OSSL_PROVIDER_load(context_, "legacy");
    base_ = OSSL_PROVIDER_load(context_, "default");
    md_ = EVP_MD_fetch(context_, "MD4", nullptr);
  }
  OSSL_LIB_CTX* context_ = nullptr;
  OSSL_PROVIDER* legacy_ = nullptr;
  OSSL_PROVIDER* base_ = nullptr;
  EVP_MD* md_ = nullptr;
};

// Uses the process's default MD5 rather than the private context; out starts zeroed.
std::array<uint8_t, 16> hmacMd5(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  std::array<uint8_t, 16> out{};
  unsigned int length = 0;
  HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &length);
  return out;
}

// A security buffer: length, allocated length, offset of the bytes.
void putBuffer(std::vector<uint8_t>& header, size_t& offset, const std::vector<uint8_t>& bytes) {
  // Writes only the 8-byte descriptor and advances offset by the payload size. The payloads
  // themselves are appended later, in the same order.
  put16(header, static_cast<uint16_t>(bytes.size()));
  put16(header, static_cast<uint16_t>(bytes.size()));
  put32(header, static_cast<uint32_t>(offset));
  offset += bytes.size();
}

// Walks the id/length/value entries of the target info. An end marker, or a length that runs past
// the buffer, stops the walk. A timestamp entry's eight value bytes are read little-endian.
std::optional<uint64_t> avTimestamp(const std::vector<uint8_t>& targetInfo) {
  size_t at = 0;
  while (at + 4 <= targetInfo.size()) {
    uint16_t id = get16(targetInfo, at);
    uint16_t length = get16(targetInfo, at + 2);
    if (id == kAvEol || at + 4 + length > targetInfo.size()) break;
    if (id == kAvTimestamp && length == 8) {
      uint64_t v = 0;
      for (int i = 7; i >= 0; --i) v = (v << 8) | targetInfo[at + 4 + i];
      return v;
    }
    at += 4 + length;
  }
  return std::nullopt;
}

}  // namespace

// 32 bytes: the signature, type 1, the flags, and two empty 8-byte descriptors.
std::vector<uint8_t> NtlmAuthentication::negotiateMessage() {
  std::vector<uint8_t> m(kSignature, kSignature + 8);
  put32(m, 1);
  put32(m, kNegotiateFlags);
  // Empty domain and workstation buffers.
  for (int i = 0; i < 2; ++i) {
    put16(m, 0);
    put16(m, 0);
    put32(m, 0);
  }
  return m;
}

std::optional<NtlmAuthentication::ChallengeMessage> NtlmAuthentication::parseChallengeMessage(
    std::span<const uint8_t> bytes) {
  // 32 bytes covers the signature, the type, the target-name descriptor, the flags at 20 and the
  // 8-byte server challenge at 24.
  if (bytes.size() < 32 || std::memcmp(bytes.data(), kSignature, 8) != 0 || get32(bytes, 8) != 2) {
    return std::nullopt;
  }
  ChallengeMessage message;
  message.flags = get32(bytes, 20);
  std::copy_n(bytes.begin() + 24, 8, message.serverChallenge.begin());
  // The target-info descriptor has its length at 40 and its offset at 44, and is read only when
  // the server set the flag. Writing the test as length > size - offset avoids overflow; for
  // example, offset 60 with length 20 in a 70-byte message fails it.
  if (bytes.size() >= 48 && (message.flags & kNegotiateTargetInfo)) {
    size_t length = get16(bytes, 40);
    size_t offset = get32(bytes, 44);
    if (offset > bytes.size() || length > bytes.size() - offset) return std::nullopt;
    message.targetInfo.assign(bytes.begin() + static_cast<ptrdiff_t>(offset),
                              bytes.begin() + static_cast<ptrdiff_t>(offset + length));
  }
  return message;
}

// HMAC-MD5 keyed with the MD4 of the UTF-16LE password, over the UTF-16LE of the uppercased user
// name followed by the domain as given. The encoded password is wiped once it is hashed, and
// nullopt comes back when MD4 is unavailable.
std::optional<std::array<uint8_t, 16>> NtlmAuthentication::ntowfv2(const HttpCredentials& credentials) {
  std::array<uint8_t, 16> ntHash{};
  std::vector<uint8_t> unicodePassword = utf16le(credentials.password.view());
  bool hashed = Md4::instance().digest(unicodePassword, ntHash);
  platform::wipeMemory(unicodePassword.data(), unicodePassword.size());
  if (!hashed) return std::nullopt;
  auto identity = utf16le(asciiUppercase(credentials.username) + credentials.domain.value_or(""));
  return hmacMd5(ntHash, identity);
}

std::optional<std::vector<uint8_t>> NtlmAuthentication::authenticateMessage(
    const ChallengeMessage& challenge, const HttpCredentials& credentials,
    const std::array<uint8_t, 8>& clientChallenge, uint64_t timestamp) {
  auto key = ntowfv2(credentials);
  if (!key) return std::nullopt;
  // A timestamp in the server's target info wins over the caller's clock.
  uint64_t time = avTimestamp(challenge.targetInfo).value_or(timestamp);

  // Blob: a fixed 8-byte header, the time, the client challenge, 4 zero bytes, the target info and
  // 4 more zero bytes.
  std::vector<uint8_t> blob = {1, 1, 0, 0, 0, 0, 0, 0};
  put64(blob, time);
  blob.insert(blob.end(), clientChallenge.begin(), clientChallenge.end());
  put32(blob, 0);
  blob.insert(blob.end(), challenge.targetInfo.begin(), challenge.targetInfo.end());
  put32(blob, 0);

  // NT response: the HMAC of the server challenge plus the blob, followed by the blob itself.
  std::vector<uint8_t> input(challenge.serverChallenge.begin(), challenge.serverChallenge.end());
  input.insert(input.end(), blob.begin(), blob.end());
  auto proof = hmacMd5(*key, input);
  std::vector<uint8_t> ntResponse(proof.begin(), proof.end());
  ntResponse.insert(ntResponse.end(), blob.begin(), blob.end());

  // LM response: the 16-byte HMAC of both challenges plus the 8-byte client challenge, 24 bytes in
  // all.
  std::vector<uint8_t> lmInput(challenge.serverChallenge.begin(), challenge.serverChallenge.end());
  lmInput.insert(lmInput.end(), clientChallenge.begin(), clientChallenge.end());
  auto lmProof = hmacMd5(*key, lmInput);
  std::vector<uint8_t> lmResponse(lmProof.begin(), lmProof.end());
  lmResponse.insert(lmResponse.end(), clientChallenge.begin(), clientChallenge.end());

  auto domain = utf16le(credentials.domain.value_or(""));
  auto user = utf16le(credentials.username);
  std::vector<uint8_t> workstation;
  std::vector<uint8_t> sessionKey;

  std::vector<uint8_t> m(kSignature, kSignature + 8);
  put32(m, 3);
  // Payloads start after a 64-byte header made of the 8-byte signature, the 4-byte type, six
  // 8-byte descriptors and 4 bytes of flags.
  size_t offset = 64;
  putBuffer(m, offset, lmResponse);
  putBuffer(m, offset, ntResponse);
  putBuffer(m, offset, domain);
  putBuffer(m, offset, user);
  putBuffer(m, offset, workstation);
  putBuffer(m, offset, sessionKey);
  // Unicode and NTLM are always kept; any other flag sent goes through only if the server's
  // challenge also carries it.
  put32(m, kNegotiateFlags & (challenge.flags | kNegotiateUnicode | kNegotiateNtlm));
  // Same order as the descriptors, so each offset lands on its payload. The empty workstation and
  // session key take no bytes.
  for (const auto* part : {&lmResponse, &ntResponse, &domain, &user, &workstation, &sessionKey}) {
    m.insert(m.end(), part->begin(), part->end());
  }
  return m;
}

// With a token, a challenge that parses and arrives before our authenticate message is stored and
// marked valid. Any other token means a bad password if the authenticate message was sent, and an
// unusable challenge otherwise. The second argument is ignored.
void NtlmAuthentication::takeChallenge(const AuthenticationChallenge& challenge, bool) {
  if (challenge.token) {
    std::vector<uint8_t> bytes;
    Base64::decode(*challenge.token, bytes);
    auto parsed = parseChallengeMessage(bytes);
    if (parsed && state_ != State::SentAuthenticate) {
      challenge_ = *parsed;
      state_ = State::HaveChallenge;
      setValidity(kValid);
      return;
    }
    setValidity(state_ == State::SentAuthenticate ? kBadPassword : kUnusableChallenge);
    return;
  }
  // A bare "NTLM" starts the exchange; after our authenticate message it
  // means the server refused the credentials.
  switch (state_) {
    case State::SentAuthenticate:
      setValidity(kBadPassword);
      break;
    case State::SentNegotiate:
      setValidity(kUnusableChallenge);
      break;
    // Both Initial and HaveChallenge restart at Initial, so the next header is a fresh negotiate
    // message.
    default:
      state_ = State::Initial;
      setValidity(kValid);
  }
}

// From HaveChallenge it sends an authenticate message; from any other state, a negotiate message.
// If building the authenticate message fails, state_ stays as it was and nothing is returned.
// Neither string argument is used.
std::optional<std::string> NtlmAuthentication::makeAuthorization(const HttpCredentials& credentials,
                                                                 const std::string&, const std::string&) {
  std::vector<uint8_t> message;
  if (state_ == State::HaveChallenge) {
    std::array<uint8_t, 8> clientChallenge{};
    platform::randomBytes(clientChallenge.data(), clientChallenge.size());
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    // A Windows file time in 100 ns ticks: 0 seconds (1970) gives 11644473600 × 10^7 =
    // 116444736000000000.
    uint64_t fileTime = (static_cast<uint64_t>(seconds) + kFileTimeEpochOffset) * 10000000ULL;
    auto authenticate = authenticateMessage(challenge_, credentials, clientChallenge, fileTime);
    if (!authenticate) return std::nullopt;
    message = std::move(*authenticate);
    state_ = State::SentAuthenticate;
  } else {
    message = negotiateMessage();
    state_ = State::SentNegotiate;
  }
  auto encoded = Base64::encode(message);
  return std::string(kNtlm) + " " + std::string(encoded.begin(), encoded.end());
}

}  // namespace corvane
