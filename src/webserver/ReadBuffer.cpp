/*
 * Feeds ReadPackets from bytes_, which holds received bytes not yet handed out and is read from
 * offset_, and from a receive function once those run out. In fill's loop, bytesToTake sizes each
 * take. The bytes are then copied or received straight into the packet. absorb decides whether the
 * packet is complete and returns any bytes past a found terminator to the store.
 */
#include "webserver/ReadBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane {

// Copies into a new vector so the consumed prefix is dropped. For example, with bytes_ [a b c d]
// and offset_ 2, putting back [x y] gives [x y c d] with offset_ 0.
void ReadBuffer::putBack(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> joined(bytes.begin(), bytes.end());
  joined.insert(joined.end(), bytes_.begin() + static_cast<long>(offset_), bytes_.end());
  bytes_ = std::move(joined);
  offset_ = 0;
}

void ReadBuffer::clear() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  offset_ = 0;
}

size_t ReadBuffer::bytesToTake(const ReadPacket& packet) const {
  if (packet.readAllAvailableData) return kChunkSize;
  if (packet.term.empty()) return packet.buffer.size() - packet.bytesDone;
  // SIZE_MAX means no cap, and a maxLength of 0 is uncapped too.
  size_t room = SIZE_MAX;
  if (packet.maxLength > 0) room = static_cast<size_t>(packet.maxLength) - packet.bytesDone;
  if (readAhead_) {
    size_t buffered = bytes_.size() - offset_;
    return std::min(buffered > 0 ? buffered : kChunkSize, room);
  }
  // The fewest bytes that could complete the terminator: the longest tail of
  // what was read that is a head of the terminator needs only the rest.
  const auto& term = packet.term;
  size_t overlap = 0;
  // For example, with terminator CR LF CR LF after data ending in CR LF, k=3 fails and k=2
  // matches, so only 2 bytes are taken and the read never passes the terminator. A one-byte
  // terminator skips the loop and takes one byte at a time.
  for (size_t k = std::min(term.size() - 1, packet.bytesDone); k > 0; --k) {
    if (std::equal(term.begin(), term.begin() + static_cast<long>(k),
                   packet.buffer.begin() + static_cast<long>(packet.bytesDone - k))) {
      overlap = k;
      break;
    }
  }
  return std::min(term.size() - overlap, room);
}

// Looks at the bytes just taken ([before, bytesDone)); true when they complete the packet.
bool ReadBuffer::absorb(ReadPacket& packet, size_t before, bool fromBuffer) {
  if (packet.readAllAvailableData) return false;  // ends once the stream has nothing more
  if (packet.term.empty()) return packet.bytesDone == packet.buffer.size();
  const auto& term = packet.term;
  if (!readAhead_) {
    return packet.bytesDone >= term.size() &&
           std::equal(term.begin(), term.end(), packet.buffer.begin() + static_cast<long>(packet.bytesDone - term.size()));
  }
  // Search from early enough to catch a terminator split across takes.
  size_t from = before >= term.size() - 1 ? before - (term.size() - 1) : 0;
  auto first = packet.buffer.begin() + static_cast<long>(from);
  auto last = packet.buffer.begin() + static_cast<long>(packet.bytesDone);
  // For example, a 4-byte terminator with before 100 is searched from 97. Any terminator found
  // ends after before, so the surplus is always smaller than the bytes just taken.
  auto found = std::search(first, last, term.begin(), term.end());
  if (found == last) return false;
  size_t end = static_cast<size_t>(found - packet.buffer.begin()) + term.size();
  size_t surplus = packet.bytesDone - end;
  if (surplus > 0) {
    // Copied surplus still sits just before offset_, so stepping back re-exposes it. Received
    // surplus becomes the store, which held nothing unread since nothing was buffered.
    if (fromBuffer) {
      offset_ -= surplus;
    } else {
      bytes_.assign(packet.buffer.begin() + static_cast<long>(end), last);
      offset_ = 0;
    }
  }
  packet.bytesDone = end;
  return true;
}

ReadBuffer::Outcome ReadBuffer::fill(ReadPacket& packet, const Receive& receive) {
  Outcome outcome;
  while (!outcome.done && !outcome.maxedOut) {
    if (offset_ == bytes_.size()) {
      bytes_.clear();
      offset_ = 0;
    }
    size_t want = bytesToTake(packet);
    if (want == 0) break;
    if (packet.buffer.size() < packet.bytesDone + want) packet.buffer.resize(packet.bytesDone + want);
    uint8_t* into = packet.buffer.data() + packet.bytesDone;

    size_t got = 0;
    size_t buffered = bytes_.size() - offset_;
    bool fromBuffer = buffered > 0;
    if (fromBuffer) {
      got = std::min(want, buffered);
      std::memcpy(into, bytes_.data() + offset_, got);
      offset_ += got;
    } else {
      long n = receive(into, want);
      if (n < 0) {
        // Interrupted receives retry, and EAGAIN ends the call with no error set.
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) outcome.error = errno;
        break;
      }
      if (n == 0) {
        outcome.endOfStream = true;
        break;
      }
      got = static_cast<size_t>(n);
    }
    size_t before = packet.bytesDone;
    packet.bytesDone += got;
    outcome.bytesRead += got;
    outcome.done = absorb(packet, before, fromBuffer);
    if (!outcome.done && !packet.readAllAvailableData && packet.maxLength >= 0 &&
        packet.bytesDone >= static_cast<size_t>(packet.maxLength)) {
      outcome.maxedOut = true;
    }
  }
  // A read-all packet completes with whatever it got, even when the loop stopped on an error or at
  // end of stream; the caller then sees both.
  if (packet.readAllAvailableData && outcome.bytesRead > 0) outcome.done = true;
  return outcome;
}

}  // namespace corvane
