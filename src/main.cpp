/*
 * Passes the command line to demarrer and returns its status.
 */
#include "app/demarrage.h"

int main(int argc, char** argv) { return vireline::app::demarrer(argc, argv); }
