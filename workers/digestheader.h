#pragma once
// The checksum of the whole file that a server names in its reply: Repr-Digest (a dictionary of
// ":base64:" byte sequences) or the older Digest ("SHA-256=base64"). Only sha-256 and sha-512
// are taken; Content-Digest is of the reply's own bytes (a range) and is never asked for here.

#include <optional>
#include <string_view>

#include "store/checksum.h"

namespace halvoreen {

enum class DigestHeader { kReprDigest, kDigest };

// The strongest known digest of one header value (several are comma separated; sha-512 wins over
// sha-256); nullopt when it names none that can be read. Unknown algorithms, malformed members
// and base64 that does not give a digest of the algorithm's length are ignored.
std::optional<Checksum> ChecksumOfDigestHeader(std::string_view value, DigestHeader kind);

// The server's checksum of a reply: its Repr-Digest, else its Digest.
std::optional<Checksum> ServerChecksumOf(std::string_view reprDigest, std::string_view digest);

}  // namespace halvoreen
