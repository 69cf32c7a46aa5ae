// The floor for torq-cli's start: a C++ program linked to the C++ runtime
// and zlib, as torq-cli is, that prints one word and exits.
#include <zlib.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const std::string word = argc > 1 ? argv[1] : zlibVersion();
  std::puts(word.c_str());
  return 0;
}
