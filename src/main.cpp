// The desktop application's entry.
#include "shell/escritorio.h"

int main(int argc, char** argv) { return corvan::shell::run(argc, argv); }
