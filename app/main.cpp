#include <clocale>

#include "platform/Paths.h"

int main(int, char**) {
    std::setlocale(LC_ALL, "C.UTF-8");
    SetCurrentToExecutableFolder();
    return 0;
}
