/*
 * Hands over to runZarvo, which ends the process itself through exitProcess.
 */
#include "driver/driver.h"

int main(int argc, char** argv) { return runZarvo(argc, argv); }
