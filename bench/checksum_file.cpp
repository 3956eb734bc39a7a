// Hashes one file with the verifier of finished downloads and prints the hex digest and the
// seconds it took (bench/checksum.sh compares it with sha256sum). Usage:
//   checksum_file [md5|sha-1|sha-256|sha-512] FILE
#include <chrono>
#include <cstdio>

#include "workers/filehash.h"

using namespace halvoreen;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: checksum_file ALGO FILE\n");
    return 2;
  }
  const auto algo = ChecksumAlgoNamed(argv[1]);
  if (!algo) {
    std::fprintf(stderr, "unknown algorithm %s\n", argv[1]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const FileHash hash = HashFile(argv[2], *algo, [] { return false; });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (hash.outcome != FileHash::kDone) {
    std::fprintf(stderr, "cannot hash %s\n", argv[2]);
    return 1;
  }
  std::printf("%s %.3f\n", hash.hex.c_str(), seconds);
  return 0;
}
