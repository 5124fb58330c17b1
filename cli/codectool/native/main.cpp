/*
 * Hands the process's arguments to codectool_run and exits with its status.
 */
#include "cli/codectool/codectool.h"

int main(int argc, char** argv) {
    return codectool_run(argc, argv);
}
