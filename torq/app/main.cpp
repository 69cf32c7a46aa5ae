/*
 * Hands the command line to run_program, whose result becomes the exit code.
 */
#include "torq/app/program.h"

int main(int argc, char** argv) { return torq::app::run_program(argc, argv); }
