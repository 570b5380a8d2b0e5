// The process entry: long options, the choice of backend, then the program.
#pragma once

namespace sag {

int SagrinoMain(int argc, char** argv);

}  // namespace sag
