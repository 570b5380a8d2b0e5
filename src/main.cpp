/*
 * Hands the command line to SagrinoMain and returns its status.
 */
#include "app/entry.h"

int main(int argc, char** argv) { return sag::SagrinoMain(argc, argv); }
