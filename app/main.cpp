#include "DemoScreen.h"

#include <render/ApplicationRunner.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zelvo %s\n", ZELVO_VERSION);
            return 0;
        }
    }
    return Render::runApplication(makeDemoRootController, argc, argv);
}
