#include "shell/entry.h"

int main(int argc, char** argv) { return sag::SagrinoMain(argc, argv); }
