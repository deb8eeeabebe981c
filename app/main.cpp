#include <iostream>

#include "app/cli.h"

int main(int argc, char** argv) { return app::RunDozscan(argc, argv, std::cout, std::cerr); }
