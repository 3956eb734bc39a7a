// halvoreen-get: downloads one address with the engine from the command line.
#include <cstdio>

int main() {
  std::puts("halvoreen-get: not yet available");
  return 2;
}
