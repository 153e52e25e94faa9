/*
 * Process entry point that hands argc and argv to run_program.
 */
#include "src/main/program.hpp"

int main(int argc, char** argv) { return velmor::run_program(argc, argv); }
