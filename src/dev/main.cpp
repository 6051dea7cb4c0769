/*
 * Hands the command line to runDevProgram and exits with its result.
 */
#include "dev/dev.h"

int main(int argc, char** argv) { return runDevProgram(argc, argv); }
