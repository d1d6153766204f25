/*
 * Runs the library tour on standard output and returns its exit code.
 */
#include "qorv_sample.h"

int main() { return RunQorvSample(stdout); }
