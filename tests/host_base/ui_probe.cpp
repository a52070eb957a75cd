// Prints whether the core reports its user interface as enabled (for the settings test).
#include <cstdio>

#include "binaryninjacore.h"

int main() {
  std::printf("%d\n", BNIsUIEnabled() ? 1 : 0);
  return 0;
}
