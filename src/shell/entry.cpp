#include "shell/entry.h"

#include <cstdio>

namespace sag {

int SagrinoMain(int, char**) {
  std::puts("SAGRINO " SAGRINO_VERSION);
  return 0;
}

}  // namespace sag
